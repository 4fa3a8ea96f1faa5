// fendrel-imgtool [--log FILE] [--passphrase-file FILE|-] name=value ...
// Joins its arguments with commas into the parameter string of wZTL_Encrypt_File, prints the
// tool's message and exits with its result (0 success, 19 missing parameters, 255 for -1, 2 for a
// command line it cannot use). The library's log lines go to FILE when given, and nowhere
// otherwise. The pass phrase may come from a file or standard input instead of the command line,
// where every user of the machine could read it.

#include "fendrel.h"
#include "zlog.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <strings.h>

namespace {

const char kUsage[] =
    "usage: fendrel-imgtool [--log FILE] [--passphrase-file FILE|-] cipher=4|6|0 genkeys=0|1\n"
    "         infile=PATH outfile=PATH keyfile=PATH version=TEXT startaddr=ADDRESS hdrpad=COUNT\n"
    "         [passphrase=TEXT]\n"
    "Prepares a firmware image: a header in front of it, encryption, and with genkeys=1 a new key\n"
    "file. The pass phrase (at most 16 characters) protects the key file's keys.\n"
    "  --log FILE              write the library's log lines to FILE\n"
    "  --passphrase-file FILE  read the pass phrase from the first line of FILE; \"-\" reads it from\n"
    "                          standard input. Use this rather than passphrase=TEXT, which other\n"
    "                          users can see in the process list.\n"
    "  --help                  show this text\n"
    "Exit status: 0 done, 19 parameters missing, 255 the image could not be made, 2 bad command line.\n";

constexpr int kBadCommandLine = 2;

// The first line of the file ("-": standard input) without its line end. False when it cannot be
// read.
bool readPassPhrase(const std::string& source, std::string& phrase)
{
    if (source == "-")
        return static_cast<bool>(std::getline(std::cin, phrase)) || !phrase.empty();
    std::ifstream in(source);
    return in && (static_cast<bool>(std::getline(in, phrase)) || !phrase.empty());
}

int refuse(const char* text)
{
    std::fprintf(stderr, "fendrel-imgtool: %s\n", text);
    return kBadCommandLine;
}

} // namespace

int main(int argc, char** argv)
{
    const char* logFile = "/dev/null";
    const char* phraseSource = nullptr;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((option == "--log" || option == "--passphrase-file") && first + 1 < argc) {
            (option == "--log" ? logFile : phraseSource) = argv[++first];
            continue;
        }
        if (option.rfind("--", 0) == 0)
            return refuse(("unknown option " + option + " (see --help)").c_str());
        break;
    }
    log_set_file(logFile);

    std::string parameters;
    bool phraseOnCommandLine = false;
    for (int i = first; i < argc; ++i) {
        if (i > first)
            parameters += ',';
        parameters += argv[i];
        phraseOnCommandLine = phraseOnCommandLine || strncasecmp(argv[i], "passphrase", 10) == 0;
    }
    if (phraseSource) {
        if (phraseOnCommandLine)
            return refuse("the pass phrase is given twice: on the command line and with --passphrase-file");
        std::string phrase;
        if (!readPassPhrase(phraseSource, phrase))
            return refuse("cannot read the pass phrase");
        if (!phrase.empty() && phrase.back() == '\r')
            phrase.pop_back();
        if (phrase.find_first_of(",=") != std::string::npos)
            return refuse("the pass phrase cannot hold ',' or '='");
        parameters += (parameters.empty() ? "" : ",") + std::string("passphrase=") + phrase;
        explicit_bzero(phrase.data(), phrase.size());
    }
    if (first >= argc && !phraseSource)
        std::fputs(kUsage, stderr);

    char message[512] = "";
    const int result = wZTL_Encrypt_File(parameters.c_str(), message, sizeof message);
    explicit_bzero(parameters.data(), parameters.size());
    std::string text = message;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::fputs(text.c_str(), result == 0 ? stdout : stderr);
    return result;
}
