/*
 * Reads and writes the control panel's layout file. It is an XML tree with a root element, a
 * "buttons" element whose children fill the eight buttons by position, each with an "actions"
 * list, and a "macros" element of name/value global settings. `readDocument` first checks size,
 * well-formedness and nesting depth with a stream reader, and only then builds a DOM. `load` and
 * `importFile` both go through `read`, which checks the root, optionally refuses the whole file on
 * a bad setting, and then fills buttons and merges settings into the caller's `VNMacroList`.
 * `save` builds the same tree, lets each action write its own element, and hands the bytes to
 * `writePrivateFile`.
 */
#include "ControlLayout.h"

#include "Logger.h"
#include "MacroList.h"
#include "PrivateFile.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

namespace {

const QString kRoot = QStringLiteral("velunorcontrollayout");

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(TControlLayout)
};

QString childText(const QDomElement& e, const QString& name, const QString& defaultValue = QString())
{
    const QDomElement c = e.firstChildElement(name);
    return c.isNull() ? defaultValue : c.text();
}

// Only the exact texts "Y", "1" and "true" count as true. "yes", "True" or " 1" read as false, and
// only a missing element takes `defaultValue`.
bool childBool(const QDomElement& e, const QString& name, bool defaultValue)
{
    const QDomElement c = e.firstChildElement(name);
    if (c.isNull())
        return defaultValue;
    const QString t = c.text();
    return t == QLatin1String("Y") || t == QLatin1String("1") || t == QLatin1String("true");
}

// Whitespace is trimmed before conversion, so " 300 " gives 300. Empty or non-numeric text such as
// "abc" gives `defaultValue`.
int childInt(const QDomElement& e, const QString& name, int defaultValue)
{
    bool ok = false;
    const int v = childText(e, name).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

void appendText(QDomDocument& doc, QDomElement& parent, const QString& name, const QString& text)
{
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
}

QString boolText(bool b)
{
    // Writes "1"/"0", which `childBool` reads back as true/false.
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Reads the file within the size limit and checks that it is well-formed and not nested too
// deeply before a document is built from it.
bool readDocument(const QString& path, QDomDocument& doc, QString& error)
{
    QFile file(path);
    if (!file.exists()) {
        error = TTexts::tr("the file %1 does not exist").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = TTexts::tr("the file %1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // Refuses by the reported size before reading anything.
    if (file.size() > TControlLayout::kMaxFileBytes) {
        error =
            TTexts::tr("the file %1 is larger than %2 bytes").arg(path).arg(TControlLayout::kMaxFileBytes);
        return false;
    }
    // Reads one byte more than the limit, so a file that grew after the size check is still caught
    // by the length test below.
    const QByteArray data = file.read(TControlLayout::kMaxFileBytes + 1);
    if (data.size() > TControlLayout::kMaxFileBytes) {
        error =
            TTexts::tr("the file %1 is larger than %2 bytes").arg(path).arg(TControlLayout::kMaxFileBytes);
        return false;
    }
    // A streaming pass bounds nesting before the DOM builds a tree. With `kMaxDepth` 32, the 33rd
    // nested start element ends the check.
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > TControlLayout::kMaxDepth) {
            error = TTexts::tr("the elements are nested more than %1 deep").arg(TControlLayout::kMaxDepth);
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // A malformed document stops the loop early with an error; its position comes from the stream
    // reader.
    if (reader.hasError()) {
        error = TTexts::tr("line %1, column %2: %3")
                    .arg(reader.lineNumber())
                    .arg(reader.columnNumber())
                    .arg(reader.errorString());
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    // `setContent` can still fail after the stream check; its own line and column are reported.
    if (!doc.setContent(data, &message, &line, &column)) {
        error = TTexts::tr("line %1, column %2: %3").arg(line).arg(column).arg(message);
        return false;
    }
    return true;
}

// Fields missing from the element take the defaults given here. The actions are cleared first, so
// a button read over an existing one is replaced, not appended to. Without an "actions" child, the
// loop runs over a null element and the list stays empty.
void readButton(const QDomElement& e, VNButtonInfo& b)
{
    b.title = childText(e, QStringLiteral("title"));
    b.imageIndex = childInt(e, QStringLiteral("imageindex"), -1);
    b.visible = childBool(e, QStringLiteral("visible"), true);
    b.repeatwhileHeldDown = childBool(e, QStringLiteral("repeatwhiledown"), false);
    b.repeatDelay = childInt(e, QStringLiteral("repeatdelay"), 200);
    b.askBeforeRunning = childBool(e, QStringLiteral("askbeforerunning"), false);
    b.actions.clear();
    const QDomElement actions = e.firstChildElement(QStringLiteral("actions"));
    for (QDomElement a = actions.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
        if (auto action = VNActionFactory::actionFromXMLNode(a))
            b.actions.push_back(std::move(action));
}

// Why the setting of a "macro" element cannot be taken; empty when it can.
QString settingProblem(const QString& name, const QString& value)
{
    // The value is checked only when the name passes, so the message names the first problem
    // found. The shown name is escaped first and then cut to 60 characters plus "...": an
    // 80-character name shows its first 60.
    QString problem = VNMacroList::nameProblem(name);
    if (problem.isEmpty())
        problem = VNMacroList::valueProblem(value);
    if (problem.isEmpty())
        return QString();
    QString shown = TLogger::escapeControlChars(name);
    if (shown.size() > 60)
        shown = shown.left(60) + QStringLiteral("...");
    return TTexts::tr("The Global Setting \"%1\" cannot be used. %2").arg(shown, problem);
}

// The "macro" elements that carry a name: the others are skipped as they always were.
template <typename F> void forEachSetting(const QDomElement& macrosElement, F&& f)
{
    // Every child element is visited whatever its tag. Entries whose name is empty or only
    // whitespace never reach `f`.
    for (QDomElement m = macrosElement.firstChildElement(); !m.isNull(); m = m.nextSiblingElement()) {
        const QString name = childText(m, QStringLiteral("name"));
        if (!name.trimmed().isEmpty())
            f(name, childText(m, QStringLiteral("value")));
    }
}

QString firstSettingProblem(const QDomElement& macrosElement)
{
    QString first;
    // Keeps the first non-empty problem; later entries are still visited but cannot overwrite it.
    forEachSetting(macrosElement, [&](const QString& name, const QString& value) {
        if (first.isEmpty())
            first = settingProblem(name, value);
    });
    return first;
}

void readMacros(const QDomElement& macrosElement, ESettingsImport mode, VNMacroList& macros)
{
    // Clearing happens here, not in `read`, so `ReplaceAll` empties the settings only when the
    // file actually has setting entries.
    if (mode == ESettingsImport::ReplaceAll)
        macros.clear();
    forEachSetting(macrosElement, [&](const QString& name, const QString& value) {
        // The layouts this program wrote itself are taken as before; only a control character,
        // which would break the settings file's lines, keeps a setting out.
        if (VNMacroList::hasControlChar(name) || VNMacroList::hasControlChar(value)) {
            TLogger::error(QStringLiteral("Layout setting skipped: ") + settingProblem(name, value));
            return;
        }
        // In `AddMissing` mode, an existing name keeps its current value.
        if (mode == ESettingsImport::ReplaceAll || !macros.exists(name))
            macros.add(name, value);
    });
}

} // namespace

bool TControlLayout::load(const QString& path, ESettingsImport settings, VNMacroList& macros, QString* error)
{
    return read(path, settings, macros, false, error);
}

bool TControlLayout::importFile(const QString& path, ESettingsImport settings, VNMacroList& macros,
                                QString* error)
{
    return read(path, settings, macros, true, error);
}

// Nothing changes until the root check and, for imports, the settings check have passed. Buttons
// come next, then settings.
bool TControlLayout::read(const QString& path, ESettingsImport settings, VNMacroList& macros,
                          bool refuseBadSettings, QString* error)
{
    QString message;
    QDomDocument doc;
    if (!readDocument(path, doc, message)) {
        TLogger::error(QStringLiteral("Error loading layout: ") + message);
        if (error)
            *error = message;
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != kRoot) {
        message = TTexts::tr("the root element is \"%1\", not \"%2\"").arg(root.tagName(), kRoot);
        TLogger::error(QStringLiteral("Error loading layout: ") + message);
        if (error)
            *error = message;
        return false;
    }
    const QDomElement macrosElement = root.firstChildElement(QStringLiteral("macros"));
    if (refuseBadSettings) {
        message = firstSettingProblem(macrosElement);
        if (!message.isEmpty()) {
            TLogger::error(QStringLiteral("Error loading layout: ") + message);
            if (error)
                *error = message;
            return false;
        }
    }
    const QDomElement buttonsElement = root.firstChildElement(QStringLiteral("buttons"));
    int i = 0;
    // Children fill `buttons[0]` upward in document order, whatever their tag. Children beyond the
    // eighth are ignored, and buttons the file does not reach keep their current contents.
    for (QDomElement b = buttonsElement.firstChildElement(); !b.isNull() && i < kButtonCount;
         b = b.nextSiblingElement(), ++i)
        readButton(b, buttons[size_t(i)]);
    // A file without a "macros" element, or with an empty one, leaves the settings untouched even
    // under `ReplaceAll`.
    if (!macrosElement.isNull() && !macrosElement.firstChildElement().isNull())
        readMacros(macrosElement, settings, macros);
    return true;
}

bool TControlLayout::save(const QString& path, const VNMacroList& macros, QString* error) const
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(kRoot);
    doc.appendChild(root);
    QDomElement buttonsElement = doc.createElement(QStringLiteral("buttons"));
    root.appendChild(buttonsElement);
    // All eight buttons are written, empty ones too, so `read` maps them back to the same
    // positions.
    for (const VNButtonInfo& b : buttons) {
        QDomElement e = doc.createElement(QStringLiteral("button"));
        buttonsElement.appendChild(e);
        appendText(doc, e, QStringLiteral("title"), b.title);
        appendText(doc, e, QStringLiteral("visible"), boolText(b.visible));
        appendText(doc, e, QStringLiteral("imageindex"), QString::number(b.imageIndex));
        appendText(doc, e, QStringLiteral("repeatwhiledown"), boolText(b.repeatwhileHeldDown));
        appendText(doc, e, QStringLiteral("repeatdelay"), QString::number(b.repeatDelay));
        QDomElement actions = doc.createElement(QStringLiteral("actions"));
        e.appendChild(actions);
        for (const auto& a : b.actions)
            a->asXML(actions);
        // Written after "actions"; `readButton` finds children by name, so the position does not
        // matter to it.
        appendText(doc, e, QStringLiteral("askbeforerunning"), boolText(b.askBeforeRunning));
    }
    QDomElement macrosElement = doc.createElement(QStringLiteral("macros"));
    root.appendChild(macrosElement);
    // Each setting becomes one "macro" element with "name" and "value" children, the form
    // `forEachSetting` reads back.
    for (const QString& name : macros.names()) {
        QDomElement m = doc.createElement(QStringLiteral("macro"));
        macrosElement.appendChild(m);
        appendText(doc, m, QStringLiteral("name"), name);
        appendText(doc, m, QStringLiteral("value"), macros.expand(name));
    }

    // Readable by the owner alone: the settings may hold device addresses with credentials.
    QString message;
    // Indents nested elements by two spaces.
    if (writePrivateFile(path, doc.toByteArray(2), &message))
        return true;
    message = TTexts::tr("%1: %2").arg(path, message);
    TLogger::error(QStringLiteral("Error saving layout: ") + message);
    if (error)
        *error = message;
    return false;
}

void TControlLayout::renameSetting(const QString& oldName, const QString& newName)
{
    // Each action of every button applies the rename to its own fields.
    for (VNButtonInfo& b : buttons)
        for (auto& a : b.actions)
            a->renameSetting(oldName, newName);
}

QString TControlLayout::userLayoutPath(bool makeFolder)
{
    // `makeFolder` chooses between `appDataFolder`, which makes the folder, and
    // `appDataFolderPath`, which only names it.
    return (makeFolder ? appDataFolder(PodeskaSubPath) : appDataFolderPath(PodeskaSubPath)) +
           QStringLiteral("ControlLayout.VNLayout");
}

QString TControlLayout::defaultLayoutPath()
{
    return executableFolder() + QStringLiteral("/Default.VNLayout");
}
