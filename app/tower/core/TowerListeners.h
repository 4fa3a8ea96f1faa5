#pragma once

#include <QStringList>
#include <functional>

// Completion callback of a tower command: called once, on the UI thread, when the command's
// answer has been handled.
using TTowerAsyncOperationCallback = std::function<void(bool success)>;

// Connection state and property changes of the tower. Listeners are called on the UI thread; a
// listener that throws ends that notification pass (the manager logs it and goes on).
class ITowerEventListener
{
public:
    virtual ~ITowerEventListener() = default;
    virtual void towerConnected() = 0;
    virtual void towerConnectedWithError() = 0;
    virtual void towerDisconnected() = 0;
    // The same list object is passed to every listener of one call: read it, do not keep it.
    virtual void towerDetailsChanged(const QStringList& changedProperties) = 0;
};

// Voice commands the teacher speaks to the tower.
class ITowerVoiceCommandEventListener
{
public:
    virtual ~ITowerVoiceCommandEventListener() = default;
    virtual void beginRecording() = 0;
    virtual void pauseRecording() = 0;
    virtual void endRecording() = 0;
};

// A tower that sits in its boot loader asking for firmware on the given COM port number.
class IBrickedTowerConnectedListener
{
public:
    virtual ~IBrickedTowerConnectedListener() = default;
    virtual void brickedTowerConnected(int portNumber) = 0;
};

// Progress of a firmware update inside the tower; the text is TTowerManager::lastDSPUpdateMessage.
class ITowerDSPUpdateListener
{
public:
    virtual ~ITowerDSPUpdateListener() = default;
    virtual void towerDSPUpdate() = 0;
};
