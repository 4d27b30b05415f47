// The caret stops blinking after a while without input and blinks again at the next key.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "window/caret_blink_timeout.h"

namespace {

using namespace std::chrono_literals;

// Checks that a CaretBlinkTimeout sets the application-wide cursor flash time to 0 once its idle
// span has passed, and that both a key press and its own destruction bring back the rate found at
// the start.
TEST(CaretBlinkTimeout, StopsWhenIdleAndBlinksAgainAtTheNextKey)
{
    const int desktopRate = QApplication::cursorFlashTime();
    ASSERT_GT(desktopRate, 0);
    QLineEdit field;
    field.show();
    {
        const CaretBlinkTimeout timeout(100ms);
        EXPECT_EQ(QApplication::cursorFlashTime(), desktopRate);
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, 2000));
        QTest::keyClick(&field, Qt::Key_1);
        EXPECT_EQ(QApplication::cursorFlashTime(), desktopRate);
        EXPECT_EQ(field.text(), "1") << "the key still reaches the field";
        // A second idle spell stops the caret again, so the key restarts the countdown and does
        // not end it.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, 2000));
    }
    EXPECT_EQ(QApplication::cursorFlashTime(), desktopRate) << "the desktop's rate is back once it goes";
}

}  // namespace
