#include <QCoreApplication>

#include <gtest/gtest.h>

// Test programs of the window-free libraries run with a QCoreApplication: timers, sockets and
// queued calls work, and nothing can open a window.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
