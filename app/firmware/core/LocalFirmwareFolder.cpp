/*
 * Finds the tower's firmware images in a local folder and keeps that folder to one newest image
 * per locale. scan and removeSuperseded both pick files by fileMask and the rules' name check.
 * scan feeds those files into the shared update list, while removeSuperseded works on the folder
 * alone. cleanUp prunes the list and then the folder.
 */
#include "LocalFirmwareFolder.h"

#include "Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <vector>

namespace LocalFirmwareFolder {

namespace {

// Deletes one file of the folder; only a successful removal is logged, and a file that is gone or
// cannot be removed is passed over silently.
void removeImage(const QString& folder, const QString& filename)
{
    const QString path = QDir(folder).filePath(filename);
    if (QFile::remove(path))
        TLogger::debug(LogTypeUpdateSessions, QStringLiteral("Deleted superseded firmware file: ") + path);
}

} // namespace

QString fileMask(const TFirmwareFileRules& rules)
{
    // The mask depends only on the major version: 1 and 2 each pick their own prefix, and any
    // other version but 0 gives an empty mask, which makes scan and removeSuperseded do nothing.
    switch (rules.CurrentFirmwareMajorVersion()) {
    case 1:
        return QStringLiteral("7314_*.bin.qbm");
    case 2:
        return QStringLiteral("8251_*.bin.qbm");
    case 0:
        // With major version 0 the 8251 mask is used only when the rules carry a pattern; an empty
        // pattern means no image is looked for.
        return rules.pattern().isEmpty() ? QString() : QStringLiteral("8251_*.bin.qbm");
    default:
        return {};
    }
}

void scan(const QString& folder, const TFirmwareFileRules& rules, TFirmwareUpdateList& list)
{
    const QString mask = fileMask(rules);
    if (mask.isEmpty())
        return;
    // Hidden and system files are listed too, and names are sorted without regard to case, so the
    // list receives its entries in that order.
    const QFileInfoList files = QDir(folder).entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System,
                                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        if (!rules.isValidFirmwareFileName(file.fileName()))
            continue;
        TFirmwareUpdateFileDetails details(file.fileName(), rules);
        details.isLocal = true;
        details.filesize = file.size();
        // A repeated file name, or a file whose locale already has a higher version listed, is
        // dropped without a log line.
        switch (list.add(details)) {
        case TFirmwareUpdateList::EAddResult::Added:
            TLogger::debug(LogTypeUpdateSessions, QStringLiteral("Highest local version: ") +
                                                      details.version.toString() +
                                                      QStringLiteral(" for locale: ") + details.locale);
            break;
        case TFirmwareUpdateList::EAddResult::Superseded:
        case TFirmwareUpdateList::EAddResult::SameName:
            break;
        }
    }
}

void cleanUp(const QString& folder, const TFirmwareFileRules& rules, TFirmwareUpdateList& list)
{
    // The list is pruned by what it holds and the folder by what is on disk; the two decisions are
    // made independently.
    list.removeSupersededLocal();
    removeSuperseded(folder, rules);
}

void removeSuperseded(const QString& folder, const TFirmwareFileRules& rules)
{
    const QString mask = fileMask(rules);
    if (mask.isEmpty())
        return;
    std::vector<TFirmwareUpdateFileDetails> images;
    // Holds the highest version per locale among images whose content passes isValidFirmwareFile;
    // only these can cause another image to be deleted.
    std::map<QString, TVNVersionNumber> newestChecked; // by locale
    const QFileInfoList files =
        QDir(folder).entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!rules.isValidFirmwareFileName(file.fileName()))
            continue;
        TFirmwareUpdateFileDetails details(file.fileName(), rules);
        if (rules.isValidFirmwareFile(file.filePath())) {
            const auto newest = newestChecked.find(details.locale);
            if (newest == newestChecked.end() || details.version.higherThan(newest->second))
                newestChecked[details.locale] = details.version;
        }
        // Every image with a valid name stays a candidate for deletion, even one whose content
        // fails the check.
        images.push_back(std::move(details));
    }
    // An image is deleted only when a checked image of its locale has a strictly higher version,
    // so images of equal version stay. Example: en-US 1.2 (checked) and 1.1 (unchecked) keeps 1.2
    // and deletes 1.1.
    for (const TFirmwareUpdateFileDetails& image : images) {
        const auto newest = newestChecked.find(image.locale);
        if (newest != newestChecked.end() && newest->second.higherThan(image.version))
            removeImage(folder, image.filename);
    }
}

} // namespace LocalFirmwareFolder
