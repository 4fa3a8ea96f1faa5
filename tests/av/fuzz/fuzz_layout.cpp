// A layout file as the control panel imports it (settings replaced by the file's), then what every
// action of every button would send, and the actions written out and read back again.
// - A request that can be sent stays within the length limit, and its wait time within range; its
//   URL, as encoded for the request line, is plain printable ASCII without blanks.
// - Expanding the settings matches a plain reading of the rule, on texts small enough for it.
// - An action written as XML and read back sends the same request.
#include "ActionRequest.h"
#include "Actions.h"
#include "ControlLayout.h"
#include "HttpGet.h"
#include "MacroList.h"

#include <QDomDocument>
#include <QDomElement>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_layout: %s\n", what);
        std::abort();
    }
}

// The rule as it reads, one position at a time (quadratic; for short texts only).
QString plainExpansion(const VNMacroList& settings, const QString& text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.mid(i, 2) == QLatin1String("[[")) {
            const qsizetype close = text.indexOf(QLatin1String("]]"), i + 2);
            if (close >= 0) {
                const QString name = text.mid(i + 2, close - i - 2);
                if (settings.exists(name)) {
                    out += settings.expand(name);
                    i = close + 2;
                    continue;
                }
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

QStringList referenceTexts(const VNBaseAction& action)
{
    switch (action.kind()) {
    case EActionKind::SerialTransmit:
        return {static_cast<const VNSerialTransmitAction&>(action).text};
    case EActionKind::Http:
        return {static_cast<const VNHTTPAction&>(action).actionURL};
    case EActionKind::Socket:
        return {static_cast<const VNSocketAction&>(action).socketText};
    default:
        return {};
    }
}

void checkAction(const VNBaseAction& action, const VNMacroList& settings)
{
    const TActionRequest request = action.request(settings);
    if (request.error.isEmpty()) {
        check(request.url.size() <= VNMacroList::kMaxExpandedLength, "URL over the limit");
        check(request.text.size() <= VNMacroList::kMaxExpandedLength, "text over the limit");
    } else {
        check(request.url.isEmpty() && request.text.isEmpty() && request.bytes.isEmpty(),
              "a refused request still carries what it would send");
    }
    check(request.waitMs >= 0 && request.waitMs <= kMaxActionWaitMs, "wait time out of range");
    if (request.transport == TActionRequest::ETransport::HttpGet) {
        // The URL goes into the request line: a blank or a line end in it would split the request.
        for (const char c : encodeActionUrl(request.url))
            check(uchar(c) > 0x20 && uchar(c) < 0x7f,
                  "encoded URL holds a blank, a control or a non-ASCII byte");
    }

    for (const QString& text : referenceTexts(action)) {
        if (text.size() > 2000)
            continue;
        bool complete = true;
        const QString fast = settings.expandDelimited(text, VNMacroList::kMaxExpandedLength, &complete);
        const QString plain = plainExpansion(settings, text);
        if (plain.size() <= VNMacroList::kMaxExpandedLength)
            check(complete && fast == plain, "expansion differs from the rule");
        else
            check(!complete && fast == plain.left(VNMacroList::kMaxExpandedLength), "cut expansion differs");
    }

    QDomDocument doc;
    QDomElement parent = doc.createElement(QStringLiteral("actions"));
    doc.appendChild(parent);
    action.asXML(parent);
    QDomDocument reread;
    check(reread.setContent(doc.toByteArray()), "written action is no XML");
    const auto again = VNActionFactory::actionFromXMLNode(reread.documentElement().firstChildElement());
    check(again != nullptr, "written action not read back");
    check(again->kind() == action.kind(), "action changes its kind");
    check(again->request(settings) == request, "action sends another request once read back");
}

// The input as a file without touching the disk.
QString inputFile(const uint8_t* data, size_t size, int& fd)
{
    fd = memfd_create("layout", MFD_CLOEXEC);
    check(fd >= 0, "memfd_create failed");
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        check(n > 0, "write failed");
        done += size_t(n);
    }
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = -1;
    const QString path = inputFile(data, size, fd);
    TControlLayout layout;
    VNMacroList settings;
    settings.add(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    if (layout.load(path, ESettingsImport::ReplaceAll, settings)) {
        for (const VNButtonInfo& b : layout.buttons)
            for (const auto& action : b.actions)
                checkAction(*action, settings);
    }
    close(fd);
    return 0;
}
