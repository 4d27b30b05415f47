// Window placement needs a QApplication; the offscreen platform is enough for it.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>
#include "exit/qt_threads_at_exit.h"

int main(int argc, char** argv)
{
    WaitForQtThreadsAtExit();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
