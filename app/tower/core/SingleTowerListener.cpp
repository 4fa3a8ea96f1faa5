/*
 * Leaves the tower window when the tower disconnects or fails to connect, or once more than one
 * tower is connected.
 */
#include "SingleTowerListener.h"

#include "TowerManager.h"

void TSingleTowerListener::towerConnected()
{
    if (TTowerManager::numTowersConnected() > 1)
        leaveTower();
}

void TSingleTowerListener::towerConnectedWithError()
{
    leaveTower();
}

void TSingleTowerListener::towerDisconnected()
{
    leaveTower();
}
