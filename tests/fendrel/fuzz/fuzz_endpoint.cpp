// Fuzz target: the endpoint texts a session is started with ("com:COM5:9600:N81",
// "com:/dev/ttyUSB0:115200:N81", "udp:127.0.0.1:6969"), the field splitter beneath them and the
// serial port names they carry. Nothing is opened. Besides crashes and undefined behaviour it
// checks that the splitter returns every field and only fields, and that whatever a parser accepts
// reads back the same when written out again.
#include "PortNames.h"
#include "comm.h"
#include "serialport.h"
#include "zlog.h"
#include "zparse.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_endpoint: %s\n", what);
        std::abort();
    }
}

using FieldList = std::unique_ptr<char*, decltype(&std::free)>;

// The splitter on a copy of text: fields in order, no separators in them, none empty, at most
// MAX_TOKENS, null after the last, and (below the cap) together the text without its separators.
void checkSplit(const std::string& text, const char* separators)
{
    std::string buffer = text;
    int count = -1;
    FieldList list(z_create_sep(buffer.data(), separators, &count), &std::free);
    check(list != nullptr, "no field list");
    check(count >= 0 && count <= MAX_TOKENS, "field count out of range");
    check(list.get()[count] == nullptr, "no null after the last field");
    std::string joined;
    const char* previous = buffer.data();
    for (int i = 0; i < count; ++i) {
        const char* field = list.get()[i];
        check(field >= previous && field < buffer.data() + buffer.size(),
              "field outside the text or out of order");
        check(*field != '\0', "empty field");
        check(std::strpbrk(field, separators) == nullptr, "separator inside a field");
        joined += field;
        previous = field + std::strlen(field);
    }
    if (count < MAX_TOKENS) {
        std::string expected;
        for (const char c : text)
            if (!std::strchr(separators, c))
                expected += c;
        check(joined == expected, "the fields are not the text without its separators");
    }
}

void checkUdp(const char* rest)
{
    in_addr address{};
    address.s_addr = 0x5a5a5a5a;
    uint16_t port = 0x5a5a;
    if (!endpoint_udp_parse(rest, &address, &port)) {
        check(address.s_addr == 0x5a5a5a5a && port == 0x5a5a, "a refused UDP endpoint stored something");
        return;
    }
    check(address.s_addr != htonl(INADDR_ANY), "0.0.0.0 accepted as a peer");
    char dotted[INET_ADDRSTRLEN] = "";
    check(inet_ntop(AF_INET, &address, dotted, sizeof dotted) != nullptr, "address cannot be written");
    const std::string again = std::string(dotted) + ":" + std::to_string(port);
    in_addr address2{};
    uint16_t port2 = 0;
    check(endpoint_udp_parse(again.c_str(), &address2, &port2), "written UDP endpoint refused");
    check(address2.s_addr == address.s_addr && port2 == port, "UDP endpoint reads back differently");
}

// A port name resolves to nothing, to the path it is, or to /dev/ttyACM<k> or /dev/ttyUSB<k> of its
// COM number, and that device maps back to the same number.
void checkPortName(const std::string& name)
{
    const std::string path = podeska::resolveSerialPortName(name);
    if (path.empty() || name.starts_with("/")) {
        check(path.empty() || path == name, "a path was changed");
        return;
    }
    const std::string device = path.substr(path.rfind('/') + 1);
    check(path == "/dev/" + device, "a COM name left the device folder");
    const int number = podeska::comPortNumberForTty(device);
    check(number >= 1, "a COM name resolved to a device without a number");
    check(podeska::comPortDevicePath(number) == path, "COM number and device disagree");
}

void checkSerial(const char* rest)
{
    char name[ENDPOINT_TEXT_MAX + 1];
    std::memset(name, 0x5a, sizeof name);
    int baud = -1;
    if (!endpoint_serial_parse(rest, name, sizeof name, &baud)) {
        check(baud == -1, "a refused serial endpoint stored a baud rate");
        return;
    }
    check(serialBaudSupported(baud), "unsupported baud rate accepted");
    check(std::memchr(name, '\0', sizeof name) != nullptr, "port name not terminated");
    check(name[0] != '\0' && std::strchr(name, ':') == nullptr, "empty port name, or one with a colon");
    checkPortName(name);
    const std::string again = std::string(name) + ":" + std::to_string(baud);
    char name2[ENDPOINT_TEXT_MAX + 1];
    int baud2 = 0;
    check(endpoint_serial_parse(again.c_str(), name2, sizeof name2, &baud2),
          "written serial endpoint refused");
    check(baud2 == baud && std::strcmp(name, name2) == 0, "serial endpoint reads back differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        log_set_file("/dev/null");
        unsetenv("PODESKA_DEVICE_ROOT");
        return true;
    }();
    (void)ready;
    // Endpoint texts are C strings: the input up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));

    checkSplit(text, ":");
    checkSplit(text, ",=");

    const char* rest = nullptr;
    const int kind = endpoint_parse(text.c_str(), &rest);
    static const char* const kPrefixes[] = {"", "file:", "flash:", "com:", "udp:"};
    check(kind >= ENDPOINT_NONE && kind <= ENDPOINT_UDP, "unknown endpoint kind");
    if (kind != ENDPOINT_NONE) {
        check(text.starts_with(kPrefixes[kind]) && rest == text.c_str() + std::strlen(kPrefixes[kind]),
              "kind and prefix disagree");
    } else {
        for (const char* prefix : kPrefixes)
            check(!*prefix || !text.starts_with(prefix), "prefix not recognised");
        rest = text.c_str();
    }
    // Both parsers see every text, whatever its prefix.
    checkUdp(rest);
    checkSerial(rest);
    checkPortName(text);
    return 0;
}
