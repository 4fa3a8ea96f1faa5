// wZTL_Encrypt_File: the image preparation tool behind a plain C entry point.

#include "fendrel.h"
#include "zcipher.h"
#include "zimage.h"
#include "zkeys.h"
#include "zlog.h"
#include "zparse.h"
#include "ztext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* TOOL_NAME = "wZTL_Encrypt_File";
constexpr int PARAMETERS_NEEDED = 9;
// The size includes the terminator, so parameter strings may have at most 1023 characters.
constexpr std::size_t PARAMETER_TEXT_MAX = 1024;

enum class Kind
{
    Integer,
    Path,
    Text,
    Unsigned
};

// maxChars is used only for Path and Text entries; it is 0 for the numeric ones.
struct Parameter
{
    const char* name;
    Kind kind;
    std::size_t maxChars;
};

// Tested in this order: a field is taken for the first name it contains.
constexpr Parameter parameterTable[] = {
    {"cipher", Kind::Integer, 0},
    {"genkeys", Kind::Integer, 0},
    {"infile", Kind::Path, PATH_MAX_CHARS},
    {"outfile", Kind::Path, PATH_MAX_CHARS},
    {"keyfile", Kind::Path, PATH_MAX_CHARS},
    {"version", Kind::Text, VERSION_MAX_CHARS},
    {"startaddr", Kind::Unsigned, 0},
    {"passphrase", Kind::Text, PASSPHRASE_MAX},
    {"hdrpad", Kind::Unsigned, 0},
};

// Any name other than the first four falls through to passphrase, so this may only be called for
// the five Path and Text entries of the table.
char* textField(wztlCrypt_t& job, const char* name)
{
    if (!std::strcmp(name, "infile"))
        return job.infile;
    if (!std::strcmp(name, "outfile"))
        return job.outfile;
    if (!std::strcmp(name, "keyfile"))
        return job.keyfile;
    if (!std::strcmp(name, "version"))
        return job.version;
    return job.passphrase;
}

// Stores one value; false (with message) when it does not fit its field or is not a number.
bool storeValue(wztlCrypt_t& job, const Parameter& parameter, const char* value, std::string& message)
{
    char* end = nullptr;
    // errno is cleared so that an ERANGE set by strtol or strtoull can be told apart from a stale
    // value.
    errno = 0;
    switch (parameter.kind) {
    case Kind::Integer: {
        const long number = std::strtol(value, &end, 10);
        // *end rejects trailing text such as "12x". The range test keeps the int cast exact even
        // where long is 64 bits.
        if (errno || *end || number < INT32_MIN || number > INT32_MAX)
            break;
        (std::strcmp(parameter.name, "cipher") == 0 ? job.cipher : job.genkeys) = static_cast<int>(number);
        return true;
    }
    case Kind::Unsigned: {
        // Base 0 accepts "0x1000" in hex and a leading 0 as octal. strtoull would wrap "-1" to its
        // maximum, hence the explicit '-' check.
        const unsigned long long number = std::strtoull(value, &end, 0);
        if (errno || *end || value[0] == '-' || number > UINT32_MAX)
            break;
        (std::strcmp(parameter.name, "startaddr") == 0 ? job.startaddr : job.hdrpad) =
            static_cast<std::uint32_t>(number);
        return true;
    }
    case Kind::Path:
    case Kind::Text:
        if (std::strlen(value) > parameter.maxChars) {
            message =
                text_printf("Parameter %s Longer Than %zu Characters", parameter.name, parameter.maxChars);
            return false;
        }
        std::strcpy(textField(job, parameter.name), value);
        return true;
    }
    // Reached only through the breaks of the numeric cases.
    message = text_printf("Parameter %s Is Not A Number", parameter.name);
    return false;
}

// Deleter for the job. It wipes the whole structure, pass phrase and keys included, before freeing
// it, on every return path of encryptFile.
struct Wiped
{
    void operator()(wztlCrypt_t* job) const
    {
        explicit_bzero(job, sizeof *job);
        std::free(job);
    }
};

int encryptFile(const char* parameters, std::string& message)
{
    // Null parameters count as an empty string, which later fails the parameter count.
    const std::size_t given = parameters ? std::strlen(parameters) : 0;
    if (given >= PARAMETER_TEXT_MAX) {
        log_write(ZLOG_ERROR, "%s parameters of %zu characters, at most %zu\n", TOOL_NAME, given,
                  PARAMETER_TEXT_MAX - 1);
        message = text_printf("Parameters Longer Than %zu Characters", PARAMETER_TEXT_MAX - 1);
        return -1;
    }
    std::unique_ptr<wztlCrypt_t, Wiped> job(static_cast<wztlCrypt_t*>(MALLOC(1, sizeof(wztlCrypt_t))));
    if (!job) {
        log_write(ZLOG_ERROR, "%s null heap error\n", TOOL_NAME);
        message = "null heap error\n";
        return 12;
    }

    char text[PARAMETER_TEXT_MAX] = "";
    if (parameters)
        std::memcpy(text, parameters, given + 1);
    int fieldCount = 0;
    std::unique_ptr<char*, decltype(&std::free)> fields(z_create_sep(text, ",=", &fieldCount), &std::free);
    if (!fields) {
        log_write(ZLOG_ERROR, "%s null heap error\n", TOOL_NAME);
        message = "null heap error\n";
        return 12;
    }

    int counted = 0;
    std::string valueError;
    // Fields come in name/value pairs. For "cipher=4,infile=a.bin" the fields are cipher, 4,
    // infile, a.bin, and the loop consumes two at a time.
    for (int i = 0; i < fieldCount;) {
        const char* field = fields.get()[i];
        const Parameter* match = nullptr;
        for (const Parameter& parameter : parameterTable)
            if (std::strstr(field, parameter.name)) {
                match = &parameter;
                break;
            }
        if (!match || i + 1 >= fieldCount) {
            // Only names reach the log: a misspelt name's value, or a stray value, may be the pass
            // phrase. A field followed by '=' is a name, and its value is stepped over unseen.
            const std::size_t after = static_cast<std::size_t>(field - text) + std::strlen(field);
            // The separator is looked up in the caller's string at the field's end offset, because
            // text was only used to split out fields.
            const bool named = after < given && parameters[after] == '=';
            if (match || named)
                log_write(ZLOG_WARNING, "%s unknown token %s\n", TOOL_NAME, field);
            else
                log_write(ZLOG_WARNING, "%s unknown token of %zu characters (not shown)\n", TOOL_NAME,
                          std::strlen(field));
            // An unknown name followed by '=' skips its value too. A known name with no value left
            // after it, or a stray field, steps over only itself.
            i += named && !match ? 2 : 1;
            continue;
        }
        std::string error;
        // Only the first value error is kept. The count check below is reported ahead of it.
        if (!storeValue(*job, *match, fields.get()[i + 1], error) && valueError.empty())
            valueError = error;
        // Counts matched pairs, not distinct names, and includes pairs whose value failed to
        // store.
        ++counted;
        i += 2;
    }
    // text held the pass phrase and is no longer needed.
    explicit_bzero(text, sizeof text);

    if (counted < PARAMETERS_NEEDED) {
        log_write(ZLOG_ERROR, "missing params need %d but only got %d\n", PARAMETERS_NEEDED, counted);
        message = text_printf("missing params need %d but only got %d\n", PARAMETERS_NEEDED, counted);
        return 19;
    }
    if (!valueError.empty()) {
        log_write(ZLOG_ERROR, "%s %s\n", TOOL_NAME, valueError.c_str());
        message = valueError;
        return -1;
    }

    log_write(ZLOG_INFO, "%s version %s\n", TOOL_NAME, TOOL_VERSION);
    if (job->passphrase[0] == '\0') {
        message = "Must Specify Passcode";
        log_write(ZLOG_ERROR, "%s %s\n", TOOL_NAME, message.c_str());
        return -1;
    }
    const char* typeName = job->cipher == CIPHER_AES    ? "AES"
                           : job->cipher == CIPHER_ARC4 ? "ARC4"
                                                        : "NOT CRYPTED";
    log_write(ZLOG_INFO, "process file type %d (%s)\n", job->cipher, typeName);

    // New keys are written to the key file and then cleared from memory. burnFile loads keys from
    // that same file, so the image is prepared with the keys just written.
    if (job->genkeys != 0) {
        int result = -1;
        if (!generate_keys(job->keys)) {
            log_system_error(ZLOG_ERROR, "generate keys");
            message = "Key Generation Failed";
        } else {
            result = savekeys(job->keyfile, job->cipher, job->passphrase, job->keys, message);
        }
        log_write(ZLOG_INFO, "key generate to file %s, result %d\n", job->keyfile, result);
        if (result != 0)
            return -1;
        clear_keys(job->keys);
    }

    const int result = burnFile(*job, message);
    log_write(ZLOG_INFO, "burn file %s result %d\n", job->infile, result);
    if (result != 0)
        return -1;
    message = "Burn File Success";
    return 0;
}

} // namespace

// Catches every exception so none crosses the C boundary. The message is cut to messageSize - 1
// bytes and always terminated; a messageSize of 1 gives "". Returns 0, 12 when allocation fails,
// 19 when parameters are missing, and -1 otherwise.
extern "C" FENDREL_API int wZTL_Encrypt_File(const char* parameters, char* message, int messageSize)
{
    std::string text;
    int result = -1;
    try {
        result = encryptFile(parameters, text);
    } catch (...) {
        log_exception(TOOL_NAME);
        text = "Internal Error";
        result = -1;
    }
    if (message && messageSize > 0) {
        const std::size_t room = static_cast<std::size_t>(messageSize) - 1;
        const std::size_t length = std::min(text.size(), room);
        std::memcpy(message, text.data(), length);
        message[length] = '\0';
    }
    return result;
}
