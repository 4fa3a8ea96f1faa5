// fendrel-imgtool [--log FILE] name=value ...
// Joins its arguments with commas into the parameter string of wZTL_Encrypt_File, prints the
// tool's message and exits with its result (0 success, 19 missing parameters, 255 for -1).
// The library's log lines go to FILE when given, and nowhere otherwise.

#include "fendrel.h"
#include "zlog.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    int first = 1;
    const char* logFile = "/dev/null";
    if (argc > 2 && std::strcmp(argv[1], "--log") == 0) {
        logFile = argv[2];
        first = 3;
    }
    log_set_file(logFile);

    std::string parameters;
    for (int i = first; i < argc; ++i) {
        if (i > first)
            parameters += ',';
        parameters += argv[i];
    }
    if (first >= argc)
        std::fprintf(stderr,
                     "usage: fendrel-imgtool [--log FILE] cipher=4|6|0 genkeys=0|1 infile=PATH outfile=PATH\n"
                     "         keyfile=PATH version=TEXT startaddr=ADDRESS passphrase=TEXT hdrpad=COUNT\n");

    char message[512] = "";
    const int result = wZTL_Encrypt_File(parameters.c_str(), message, sizeof message);
    std::string text = message;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::fputs(text.c_str(), result == 0 ? stdout : stderr);
    return result;
}
