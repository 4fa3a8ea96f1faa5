#pragma once
// The library's one server (image folder, log file, watcher thread) and its sessions. The exported
// wZTL_* functions in fendrel.h are implemented here.

#include <string>

// The server's image folder as set by the last successful start ("" before), ending in '/'.
std::string wztlServerImageRoot();
