// Runs the resource tests with a GUI application (cursors and icons need one) and with the
// per-user folders in a temporary place.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/private_home.h"
#include "exit/qt_threads_at_exit.h"

int main(int argc, char** argv)
{
    WaitForQtThreadsAtExit();
    PrivateHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
