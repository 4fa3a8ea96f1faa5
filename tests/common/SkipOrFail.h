#pragma once

#include <cstdlib>
#include <gtest/gtest.h>

// True when the environment variable CI is set (the CI jobs run with CI=true).
inline bool runningInCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

// Leaves the current test because something it needs is missing: a skip on a developer's machine,
// a failure in CI, where every component is built and every tool installed, so a missing one is a
// fault of the build or of the image and must not pass as a skip.
#define SKIP_OR_FAIL_IN_CI(reason)                                                                           \
    do {                                                                                                     \
        if (runningInCi()) {                                                                                 \
            GTEST_FAIL() << (reason) << " (CI is set: a missing component fails the test)";                  \
        } else {                                                                                             \
            GTEST_SKIP() << (reason);                                                                        \
        }                                                                                                    \
    } while (false)
