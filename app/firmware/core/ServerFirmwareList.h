#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One file element of the update server's firmware list.
struct TServerFirmwareEntry
{
    QString filename;
    qint64 filesize = 0; // 0 when missing or not a number
    QString description;
};

struct TServerFirmwareList
{
    std::vector<TServerFirmwareEntry> entries; // the file elements read before any error
    QString error;                             // the parser's message; empty when the whole text is good XML
};

// Reads <updates><filelist><file><filename/><filesize/><description/></file>...</filelist></updates>.
// Children of filelist that are not "file", or have no child elements, are skipped. The text is
// read as a stream, so the entries before a fault in the document are still returned.
TServerFirmwareList parseServerFirmwareList(const QByteArray& xml);
