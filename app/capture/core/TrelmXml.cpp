/*
 * Reads the recording module's XML answers into plain structs, and merges a capture list into the
 * task collection. Every reader goes through parse, which runs in three stages: a streaming depth
 * check, a DOM build, and a check of the response/result/code frame. parse hands back the frame's
 * answer together with the root element, so each reader can then look up its own children.
 * readStartAnswer and readCaptures go on only when the code word maps to Result_OK, while
 * readAudioDevices needs only a valid frame. mergeCaptures takes the records that readCaptures
 * produced and reports whether the collection changed.
 */
#include "TrelmXml.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamReader>
#include <algorithm>
#include <set>

namespace {

// The module's answers are four levels deep. Qt's DOM builder takes time with the square of the
// nesting depth (a 700 KB answer of 100 000 nested elements takes minutes), so a document nested
// deeper than this is refused before the DOM sees it.
constexpr int kMaxDepth = 64;

// The error for a document nested deeper than kMaxDepth; empty for any other document, including
// one that is not well-formed (the DOM parser then says why).
QString depthError(const QByteArray& xml)
{
    // The streaming reader counts open elements without building anything, so a deep document
    // costs one linear pass.
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Example: the 65th start element that is still open makes depth 65, which exceeds
            // kMaxDepth (64), and the scan stops there with that element's position.
            if (++depth > kMaxDepth)
                return QStringLiteral("elements nested deeper than %1 levels (line %2, column %3)")
                    .arg(kMaxDepth)
                    .arg(reader.lineNumber())
                    .arg(reader.columnNumber());
            break;
        case QXmlStreamReader::EndElement:
            // Each end element closes one level, so the count is the current nesting depth, not
            // the total number of elements.
            --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

QDomElement child(const QDomElement& parent, const QString& name)
{
    return parent.firstChildElement(name);
}

// Gives 0 to 15 for a hex digit of either case, and -1 for any other character.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The module writes text that XML cannot carry (control characters, lone surrogates) in a
// readable escaped form: a backslash, "u" and four hex digits for such a UTF-16 unit, and two
// backslashes for one. The element then lists "#text" in its attribute "escaped".
QString unescapedText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is copied as it stands.
        if (text[i] != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            ++i;
        } else if (text[i + 1] == QLatin1Char('u') && i + 5 < text.size()) {
            int unit = 0;
            // The loop stops at the first non-hex character, which leaves unit at -1.
            for (qsizetype k = i + 2; k < i + 6 && unit >= 0; ++k)
                unit = hexDigit(text[k]) < 0 ? -1 : unit * 16 + hexDigit(text[k]);
            if (unit >= 0) {
                out += QChar(static_cast<char16_t>(unit));
                i += 5;
            } else {
                // For a bad escape, only the backslash is copied here. The "u" and the following
                // characters are then copied one by one on the next iterations.
                out += text[i];
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

QString elementText(const QDomElement& e)
{
    // The attribute is a space-separated list, and only the token "#text" turns on unescaping. An
    // absent attribute gives an empty list.
    const QStringList escaped =
        e.attribute(QStringLiteral("escaped")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return escaped.contains(QLatin1String("#text")) ? unescapedText(e.text()) : e.text();
}

QString textValue(const QDomElement& parent, const QString& name, const QString& def)
{
    const QDomElement e = child(parent, name);
    // Only an absent element gives def. A present but empty element gives an empty string.
    return e.isNull() ? def : elementText(e);
}

qint64 intValue(const QDomElement& parent, const QString& name, qint64 def)
{
    const QDomElement e = child(parent, name);
    if (e.isNull())
        return def;
    bool ok = false;
    // Leading and trailing whitespace is trimmed, and the text is read as base 10. For example, "
    // 42 " gives 42, while "4.2" or "" falls back to def.
    const qint64 v = e.text().trimmed().toLongLong(&ok, 10);
    return ok ? v : def;
}

bool boolValue(const QDomElement& parent, const QString& name, bool def)
{
    const QDomElement e = child(parent, name);
    if (e.isNull())
        return def;
    const QString t = e.text();
    // The match is exact and case-sensitive. A present element with "True", "yes", "N" or no text
    // reads as false, and only an absent element gives def.
    return t == QLatin1String("Y") || t == QLatin1String("1") || t == QLatin1String("true");
}

// "inputLevel": a whole number of dB, clamped to -120..0; absent or unreadable stays unknown.
std::optional<int> inputLevel(const QDomElement& capture)
{
    const QDomElement e = child(capture, QStringLiteral("inputLevel"));
    bool ok = false;
    // When the element is missing, ok stays false, so the result stays unknown.
    const qint64 v = e.isNull() ? 0 : e.text().trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // Example: "-150" gives -120, "5" gives 0, and "-30" stays -30.
    return static_cast<int>(std::clamp<qint64>(v, -120, 0));
}

struct TParsed
{
    TTrelmAnswer answer;
    // The root is kept so that each reader can look up its command's own children after the shared
    // frame check.
    QDomElement root;
};

TParsed parse(const QByteArray& xml)
{
    TParsed p;
    // A depth error leaves parsed and valid false and error at its default of
    // Result_INVALID_RESPONSE.
    p.answer.parseError = depthError(xml);
    if (!p.answer.parseError.isEmpty())
        return p;
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(xml, &message, &line, &column)) {
        p.answer.parseError = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return p;
    }
    // From here on the document is well-formed. Each early return below leaves valid false and
    // error at Result_INVALID_RESPONSE.
    p.answer.parsed = true;
    p.root = doc.documentElement();
    if (p.root.tagName() != QLatin1String("response") || !p.root.hasChildNodes())
        return p;
    const QDomElement result = child(p.root, QStringLiteral("result"));
    if (result.isNull() || !result.hasChildNodes())
        return p;
    const QDomElement code = child(result, QStringLiteral("code"));
    // The code word is used untrimmed, so whitespace around the word reaches resultFromCodeWord as
    // it is.
    if (code.isNull() || code.text().isEmpty())
        return p;
    p.answer.valid = true;
    p.answer.error = resultFromCodeWord(code.text());
    return p;
}

} // namespace

TTrelmAnswer readResultCode(const QByteArray& xml)
{
    return parse(xml).answer;
}

TTrelmStartAnswer readStartAnswer(const QByteArray& xml)
{
    const TParsed p = parse(xml);
    TTrelmStartAnswer a{p.answer, {}};
    // A failed, invalid or non-OK answer returns with an empty captureId.
    if (a.answer.error != Result_OK)
        return a;
    a.captureId = textValue(p.root, QStringLiteral("captureId"), QString()).trimmed();
    // An id made only of whitespace is empty after trimming and is refused in the same way as a
    // missing one.
    if (a.captureId.isEmpty())
        a.answer.error = Result_INVALID_RESPONSE;
    return a;
}

TTrelmDevicesAnswer readAudioDevices(const QByteArray& xml)
{
    const TParsed p = parse(xml);
    TTrelmDevicesAnswer a{p.answer, {}};
    // Only the frame is required here, and the code word itself is ignored.
    if (!a.answer.valid)
        return a;
    const QDomElement list = child(p.root, QStringLiteral("audio-devices"));
    if (list.isNull()) {
        a.answer.error = Result_INVALID_RESPONSE;
        return a;
    }
    // A present list overrides whatever code the frame carried.
    a.answer.error = Result_OK;
    for (QDomElement e = list.firstChildElement(QStringLiteral("audio-device")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("audio-device"))) {
        // Empty device elements are skipped.
        if (!e.hasChildNodes())
            continue;
        TTrelmAudioDevice d;
        // A missing or unreadable id becomes 0.
        d.id = static_cast<std::uint32_t>(intValue(e, QStringLiteral("id"), 0));
        d.name = textValue(e, QStringLiteral("name"), QString());
        d.controllable = boolValue(e, QStringLiteral("controllable"), true);
        // Devices are keyed by id, so a later device with the same id replaces an earlier one.
        a.devices[d.id] = d;
    }
    return a;
}

TTrelmCapturesAnswer readCaptures(const QByteArray& xml)
{
    const TParsed p = parse(xml);
    TTrelmCapturesAnswer a{p.answer, {}};
    if (a.answer.error != Result_OK)
        return a;
    // The list is created before the "captures" check, so an OK answer without the element still
    // carries an empty list.
    a.captures.emplace();
    const QDomElement list = child(p.root, QStringLiteral("captures"));
    if (list.isNull()) {
        a.answer.error = Result_INVALID_RESPONSE;
        return a;
    }
    for (QDomElement e = list.firstChildElement(QStringLiteral("capture")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("capture"))) {
        if (!e.hasChildNodes())
            continue;
        TTrelmCaptureRecord c;
        c.id = textValue(e, QStringLiteral("id"), QString());
        // Records without an id are left out, because mergeCaptures keys tasks by id.
        if (c.id.isEmpty())
            continue;
        // The defaults apply only to absent elements: state reads as "Recording", error as "OK",
        // and the queue position as -1.
        c.state = taskStateFromWord(textValue(e, QStringLiteral("state"), QStringLiteral("Recording")));
        c.error = resultFromCodeWord(textValue(e, QStringLiteral("error"), QStringLiteral("OK")));
        c.outputPath = textValue(e, QStringLiteral("outputPath"), QString());
        c.capturedSeconds = static_cast<std::uint32_t>(intValue(e, QStringLiteral("captureSeconds"), 0));
        c.encodingPercent =
            static_cast<std::int32_t>(intValue(e, QStringLiteral("encodingProgressPercent"), 0));
        c.queuePosition = static_cast<std::int32_t>(intValue(e, QStringLiteral("encodingQueuePosition"), -1));
        c.inputLevelDb = inputLevel(e);
        a.captures->push_back(c);
    }
    return a;
}

bool mergeCaptures(TTrelmTaskCollection& tasks, const std::vector<TTrelmCaptureRecord>& captures)
{
    bool changed = false;
    std::set<QString> present;
    for (const TTrelmCaptureRecord& c : captures) {
        // present collects every id in the list, so the second loop can drop tasks that the module
        // no longer reports.
        present.insert(c.id);
        auto it = tasks.find(c.id);
        if (it == tasks.end()) {
            TTrelmTask t;
            t.id = c.id;
            // A new task starts with default fields and only its id set, and its fields are filled
            // just below.
            it = tasks.emplace(c.id, t).first;
            changed = true;
        }
        TTrelmTask& t = it->second;
        // The check runs on the state from before the update, so a task that already was in one of
        // these states counts as changed even when nothing differs.
        if (t.state == RecordingError || t.state == EncodingError || t.state == Encoded)
            changed = true;
        // The copy taken before the update lets a single comparison detect a change in any of the
        // fields.
        const TTrelmTask before = t;
        t.state = c.state;
        t.error = c.error;
        t.outputPath = c.outputPath;
        t.capturedSeconds = c.capturedSeconds;
        t.encodingPercent = c.encodingPercent;
        t.queuePosition = c.queuePosition;
        t.inputLevelDb = c.inputLevelDb;
        if (!(t == before))
            changed = true;
    }
    // The iterator that erase returns moves the loop on. An empty capture list removes every task,
    // and the result is true if there were any.
    for (auto it = tasks.begin(); it != tasks.end();) {
        if (present.count(it->first) == 0) {
            it = tasks.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed;
}
