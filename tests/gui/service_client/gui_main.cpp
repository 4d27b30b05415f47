// Log-on window tests: a private home for the settings, Qt's offscreen platform unless a display
// was chosen.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "support/private_home.h"

int main(int argc, char** argv)
{
    PrivateHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
