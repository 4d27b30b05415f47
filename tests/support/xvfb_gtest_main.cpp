// main() of a window test that needs a real X display: a private home and a private Xvfb (no
// window manager) for the whole run, Qt on the xcb platform.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "private_home.h"
#include "private_x_server.h"
#include "exit/qt_threads_at_exit.h"

int main(int argc, char** argv) {
    WaitForQtThreadsAtExit();
    PrivateHome home;
    PrivateXServer x;
    if (x.display().empty()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
