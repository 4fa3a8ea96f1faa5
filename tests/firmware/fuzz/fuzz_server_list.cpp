// The update server's firmware list as the update check takes it: the XML reader, the file name
// rules of each kind of tower, and the update list. A name that is accepted must be plain, since
// it goes into the boot loader command and names a file.
#include "FirmwareFileRules.h"
#include "FirmwareUpdateFileDetails.h"
#include "ServerFirmwareList.h"
#include "UpdateList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_server_list: %s\n", what);
        std::abort();
    }
}

bool plainAscii(const QString& name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
              u == '_' || u == '-'))
            return false;
    }
    return !name.isEmpty();
}

void checkName(const TFirmwareFileRules& rules, const QString& name)
{
    const bool valid = rules.isValidFirmwareFileName(name);
    const TFirmwareUpdateFileDetails details(name, rules);
    if (!valid) {
        check(details.locale.isEmpty(), "locale taken from a name that is not valid");
        return;
    }
    check(plainAscii(name), "a name that is not plain was accepted");
    check(!name.contains(QLatin1String("..")), "a name with \"..\" was accepted");
    check(details.locale.size() >= 2 && plainAscii(details.locale), "valid name without a plain locale");
    check(!rules.pattern().isEmpty(), "valid name without a pattern in force");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TFirmwareFileRules towers[] = {
        TFirmwareFileRules(QStringLiteral("1.45"), false),
        TFirmwareFileRules(QStringLiteral("2.76"), false),
        TFirmwareFileRules(QString(), true),
    };
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The input as a name of its own, and as a list.
    for (const TFirmwareFileRules& rules : towers)
        checkName(rules, QString::fromUtf8(bytes));

    const TServerFirmwareList list = parseServerFirmwareList(bytes);
    for (const TFirmwareFileRules& rules : towers) {
        TFirmwareUpdateList updates;
        for (const TServerFirmwareEntry& entry : list.entries) {
            check(entry.filesize >= 0, "negative size");
            checkName(rules, entry.filename);
            if (!rules.isValidFirmwareFileName(entry.filename))
                continue;
            TFirmwareUpdateFileDetails details(entry.filename, rules);
            details.filesize = entry.filesize;
            updates.add(details);
        }
        std::set<QString> seen;
        for (const TFirmwareUpdateFileDetails& e : updates.entries()) {
            check(seen.insert(e.filename).second, "a file name listed twice");
            check(rules.isValidFirmwareFileName(e.filename), "a listed name that is not valid");
        }
    }
    return 0;
}
