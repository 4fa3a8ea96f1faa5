#include <QApplication>

#include <gtest/gtest.h>

// Test programs run with a QApplication (offscreen unless a display is asked for), so window,
// timer and serial-port tests share one main.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
