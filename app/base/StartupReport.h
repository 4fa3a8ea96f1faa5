#pragma once

// For the start-up benchmark: when PODESKA_STARTUP_REPORT names a file, each stage of start-up
// appends "<stage> <CLOCK_MONOTONIC nanoseconds>" to it. Without the variable nothing happens.
void reportStartupStage(const char* stage);
