/*
 * Parses the update server's XML file list into entries and an error text, with a pull reader that
 * walks down the updates, filelist and file elements. readFileElement consumes one file element's
 * children. Each entry that had a child and was read without error is kept, and the rest of the
 * document is still read so that a later error is reported.
 */
#include "ServerFirmwareList.h"

#include <QXmlStreamReader>

namespace {

// Reads the children of a file element; false when it has none.
bool readFileElement(QXmlStreamReader& reader, TServerFirmwareEntry& entry)
{
    bool anyChild = false;
    while (reader.readNextStartElement()) {
        anyChild = true;
        const QString name = reader.name().toString();
        // Reading the text, child elements included, moves the reader past the child's end, so the
        // loop resumes at the next sibling.
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("filename")) {
            entry.filename = text.trimmed();
        } else if (name == QLatin1String("filesize")) {
            bool ok = false;
            const qint64 size = text.trimmed().toLongLong(&ok);
            // A negative or non-numeric size becomes 0, e.g. "-5" or "12kb" both give 0.
            entry.filesize = ok && size >= 0 ? size : 0;
        } else if (name == QLatin1String("description")) {
            entry.description = text;
        }
    }
    return anyChild;
}

} // namespace

TServerFirmwareList parseServerFirmwareList(const QByteArray& xml)
{
    TServerFirmwareList list;
    QXmlStreamReader reader(xml);
    // Only a root named updates is read for entries; any other root yields none, though the rest
    // of the text is still checked for errors.
    if (reader.readNextStartElement() && reader.name() == QLatin1String("updates")) {
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("filelist")) {
                reader.skipCurrentElement();
                continue;
            }
            while (reader.readNextStartElement()) {
                if (reader.name() != QLatin1String("file")) {
                    reader.skipCurrentElement();
                    continue;
                }
                TServerFirmwareEntry entry;
                if (readFileElement(reader, entry) && !reader.hasError())
                    list.entries.push_back(entry);
            }
        }
    }
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext(); // a fault after the list still makes the document bad
    if (reader.hasError())
        list.error = reader.errorString() + QStringLiteral(" (line ") + QString::number(reader.lineNumber()) +
                     QLatin1Char(')');
    return list;
}
