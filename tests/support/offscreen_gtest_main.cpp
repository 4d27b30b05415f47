// main() of a window test that needs no real display: a private home for the settings and the
// runtime folder, Qt's offscreen platform unless a display was chosen.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "private_home.h"
#include "exit/qt_threads_at_exit.h"

int main(int argc, char** argv)
{
    WaitForQtThreadsAtExit();
    PrivateHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
