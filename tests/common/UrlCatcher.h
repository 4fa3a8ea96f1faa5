#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the addresses a window asks the desktop to open (web pages, files), in place of the
// user's browser or editor, for as long as it lives.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    TUrlCatcher();
    ~TUrlCatcher() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);
};
