#pragma once

#include "TowerListeners.h"

// The tower reactions of a window that shows the one attached tower: the window is left when that
// tower goes away or fails to connect, or when a second tower arrives.
class TSingleTowerListener : public ITowerEventListener
{
protected:
    // Closes the window; called from the tower manager's listener calls on the UI thread.
    virtual void leaveTower() = 0;

    void towerConnected() override;
    void towerConnectedWithError() override;
    void towerDisconnected() override;
};
