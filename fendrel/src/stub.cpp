// Leftovers of the library's first template, kept in the export table for compatibility.
#include "fendrel.h"

extern "C" {

int nFendrel = 0;

int fnFendrel(void)
{
    return 42;
}

int DllRegisterServer(void)
{
    return 0;
}

int DllUnRegisterServer(void)
{
    return 0;
}

} // extern "C"

CFendrel::CFendrel() = default;

CFendrel& CFendrel::operator=(const CFendrel&)
{
    return *this;
}
