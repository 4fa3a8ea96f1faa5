#pragma once
// The boot-loader client as the simulated tower runs it: fetches "keyset1.txt" and the image over
// the tower's line, and reports success so that the tower goes on with its DSPUPDATE notices.

#include "BootLoader.h"

namespace bootsim {

// replyTimeoutMs: how long the client waits for each answer; attempts: request tries per run.
towersim::BootLoaderClient towerBootLoaderClient(int replyTimeoutMs = 3000, int attempts = 10);

} // namespace bootsim
