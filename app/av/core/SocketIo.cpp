#include "SocketIo.h"
