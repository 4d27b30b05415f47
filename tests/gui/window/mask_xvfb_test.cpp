// On a real X display (a private Xvfb): the skin's shape makes the magenta corners of the phone
// click-through to the window behind, while its body and keys take the clicks.
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "window/main_window.h"
#include "window/skin_button.h"

namespace {

struct Backdrop : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};


bool ClickAt(QPoint global) {
    return QProcess::execute("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y()),
                                         "click", "1"}) == 0;
}

}  // namespace

TEST(MaskOnXDisplay, MagentaCornersAreClickThroughBodyAndKeysAreNot) {
    Backdrop backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setGeometry(0, 0, 400, 600);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    CMainWindow phone;
    phone.move(100, 50);
    phone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&phone));
    ASSERT_TRUE(phone.HasSkinRegion());
    QTest::qWait(100);

    const QPoint origin = phone.geometry().topLeft();
    ASSERT_TRUE(ClickAt(origin + QPoint(1, 1)));  // outside the telephone's outline
    EXPECT_TRUE(QTest::qWaitFor([&] { return backdrop.presses == 1; }, 3000));

    ASSERT_TRUE(ClickAt(origin + phone.Key(5)->geometry().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone.displayNumber == "5"; }, 3000));
    ASSERT_TRUE(ClickAt(origin + QPoint(8, 250)));  // the body beside the keys
    QTest::qWait(200);
    EXPECT_EQ(backdrop.presses, 1);
}
