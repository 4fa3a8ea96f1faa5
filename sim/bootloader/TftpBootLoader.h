#pragma once
// The boot-loader client as the simulated tower runs it: fetches "keyset1.txt" (asking the session
// for one more transfer) and then the image over the tower's line, and reports success so that the
// tower goes on with its DSPUPDATE notices.

#include "BootLoader.h"

namespace towersim {

// With the boot loader's usual timing: 3000 ms per answer, 10 request attempts per run.
BootLoaderClient tftpBootLoaderClient();

} // namespace towersim

namespace bootsim {

// replyTimeoutMs: how long the client waits for each answer; attempts: request tries per run.
towersim::BootLoaderClient towerBootLoaderClient(int replyTimeoutMs, int attempts);

} // namespace bootsim
