#pragma once

#include "TowerListeners.h"
#include "TowerSimulator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// The master side of a pseudo-terminal, published as <root>/dev/ttyACM<index> so that the
// program opens it as COM port index + 1. Plays the tower by hand: reads what the program sends
// and writes raw answers.
class TPtyTowerLine
{
public:
    TPtyTowerLine(const QString& root, int index);
    ~TPtyTowerLine();
    bool isOpen() const { return m_master >= 0; }

    // What the program wrote: waits up to `waitMs` for the first byte, then reads until the
    // line is quiet for 60 ms.
    QByteArray readSent(int waitMs = 1000);
    void write(const QByteArray& bytes);

private:
    int m_master = -1;
    QString m_link;
};

// A private device root (PODESKA_DEVICE_ROOT) with an empty dev/ folder, for one test.
class TScopedDeviceRoot
{
public:
    TScopedDeviceRoot();
    ~TScopedDeviceRoot();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld = false;
};

// Records every call of all four listener interfaces as short lines, in order:
// "connected", "error", "disconnected", "details:A,B", "begin", "pause", "end", "bricked:<n>", "dsp".
// `throwOn` makes the named call throw after recording it.
class TRecordingListener : public ITowerEventListener,
                           public ITowerVoiceCommandEventListener,
                           public IBrickedTowerConnectedListener,
                           public ITowerDSPUpdateListener
{
public:
    explicit TRecordingListener(QStringList* sharedLog = nullptr, QString name = QString())
        : m_shared(sharedLog), m_name(std::move(name))
    {
    }

    QStringList events;
    QString throwOn;
    std::function<void(const QStringList&)> onDetails;

    QStringList detailsCalls() const;
    int count(const QString& event) const { return int(events.count(event)); }

    void towerConnected() override { record(QStringLiteral("connected")); }
    void towerConnectedWithError() override { record(QStringLiteral("error")); }
    void towerDisconnected() override { record(QStringLiteral("disconnected")); }
    void towerDetailsChanged(const QStringList& changedProperties) override
    {
        if (onDetails)
            onDetails(changedProperties);
        record(QStringLiteral("details:") + changedProperties.join(QLatin1Char(',')));
    }
    void beginRecording() override { record(QStringLiteral("begin")); }
    void pauseRecording() override { record(QStringLiteral("pause")); }
    void endRecording() override { record(QStringLiteral("end")); }
    void brickedTowerConnected(int portNumber) override
    {
        record(QStringLiteral("bricked:") + QString::number(portNumber));
    }
    void towerDSPUpdate() override { record(QStringLiteral("dsp")); }

private:
    void record(const QString& event);

    QStringList* m_shared;
    QString m_name;
};

// A simulated tower "TV7314-<index>" on ttyACM<index> under the device root `root`, set up by
// `beforePlug` (and started in its boot loader when `bricked`) before it is plugged in; kept in
// `towers`.
towersim::TowerSimulator&
plugSimulatedTower(std::vector<std::unique_ptr<towersim::TowerSimulator>>& towers, const QString& root,
                   int index, const std::function<void(towersim::TowerSimulator&)>& beforePlug = {},
                   bool bricked = false);
