#include "HttpGet.h"
