// main() of a window test that needs a real X display: a private home and a private Xvfb (no
// window manager) for the whole run, Qt on the xcb platform.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "private_home.h"
#include "private_x_server.h"

#if defined(__SANITIZE_ADDRESS__)
// On xcb Qt's accessibility bridge starts Qt's D-Bus thread, whose thread data can be left behind
// at exit when no session bus answers. Qt is built without frame pointers, so only a full unwind
// at each allocation shows the bridge in the stack that tests/lsan.supp names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

int main(int argc, char** argv) {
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
