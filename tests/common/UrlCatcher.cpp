/*
 * Registers itself as the desktop handler for http, https and file addresses when built, and
 * removes those handlers when destroyed, keeping each address it is asked to open.
 */
#include "UrlCatcher.h"

#include <QDesktopServices>

namespace {
const char* const kSchemes[] = {"http", "https", "file"};
}

TUrlCatcher::TUrlCatcher()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

TUrlCatcher::~TUrlCatcher()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TUrlCatcher::open(const QUrl& url)
{
    urls << url;
}
