// The skinned controls in real windows: the key's notifications, its shape, the lamp's cells and
// blinking, the picture panel and the link.
#include <utility>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QFocusEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "test_images.h"
#include "window/hyper_link.h"
#include "window/picture_panel.h"
#include "window/skin_button.h"
#include "window/skin_dialog.h"
#include "window/status_lamp.h"
#include "window/window_message.h"
#include "core/window_messages.h"

namespace {

constexpr int kId = 110;

struct Recorder : MessageTarget {
    std::vector<uint16_t> codes;
    int64_t SendMessage(uint32_t message, uint64_t wParam, int64_t) override {
        // The sender packs the control's id into the low word of wParam and the notification code
        // into the high word, so messages for another id leave the log alone.
        if (message == WM_COMMAND && LowWord(wParam) == kId) codes.push_back(HighWord(wParam));
        return 0;
    }
};

// A parent window that counts the presses it receives itself.
struct Body : QWidget {
    int presses = 0;
    // Qt hands a press that a child ignores on to its parent, so an unchanged count also shows
    // that the key accepted the press.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        body.setGeometry(100, 100, 120, 80);
        // The rectangle holds edges, not sizes: 50 - 10 = 40 wide and 35 - 10 = 25 high, which is
        // one face of the image. The key is a child of body, which deletes it.
        key = new CSkinButton(&body, SkinRect{10, 10, 50, 35}, kId, "5");
        key->SetImage(kId, &owner, TwoFaceKey(40, 25), 0);
        body.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&body));
    }
    Body body;
    CSkinButton* key = nullptr;
    Recorder owner;
    // In the key's own coordinates, the middle of 40 x 25 and well clear of the 4-pixel magenta
    // corners.
    const QPoint centre{20, 12};
};

using Codes = std::vector<uint16_t>;

}  // namespace

TEST_F(SkinButtonTest, TapReportsPressReleaseClickedInThatOrder) {
    QTest::mousePress(key, Qt::LeftButton, {}, centre);
    EXPECT_EQ(owner.codes, Codes{BN_SKIN_PRESSED});
    QTest::mouseRelease(key, Qt::LeftButton, {}, centre);
    EXPECT_EQ(owner.codes, (Codes{BN_SKIN_PRESSED, BN_SKIN_RELEASED, BN_CLICKED}));
}

TEST_F(SkinButtonTest, PressedFaceShowsWhileHeld) {
    // Renders the key afresh on each call, so the same lambda reads the face before, during and
    // after the press.
    auto faceAtCentre = [&] { return key->grab().toImage().pixel(centre); };
    EXPECT_EQ(faceAtCentre(), kTestNormalFace);
    QTest::mousePress(key, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(key->IsShownPressed());
    EXPECT_EQ(faceAtCentre(), kTestPressedFace);
    QTest::mouseRelease(key, Qt::LeftButton, {}, centre);
    EXPECT_EQ(faceAtCentre(), kTestNormalFace);
}

TEST_F(SkinButtonTest, ReleaseOutsideTheKeyStillReleasesButDoesNotClick) {
    QTest::mousePress(key, Qt::LeftButton, {}, centre);
    // x = 70 lies beyond the key's width of 40. The owner must still get the release that pairs
    // with the press, but no click.
    QTest::mouseMove(key, QPoint(70, 12));
    QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(70, 12));
    EXPECT_EQ(owner.codes, (Codes{BN_SKIN_PRESSED, BN_SKIN_RELEASED}));
}

TEST_F(SkinButtonTest, ALostReleaseDoesNotReportASecondPress) {
    // Calls the handlers directly to produce two presses with no release between them, which
    // QTest's paired events would not show. The second one must add nothing to the log.
    key->LeftButtonDown(centre);
    key->LeftButtonDown(centre);
    key->LeftButtonUp(centre);
    EXPECT_EQ(owner.codes, (Codes{BN_SKIN_PRESSED, BN_SKIN_RELEASED, BN_CLICKED}));
}

// Through the window, as the window system delivers clicks: the widget under the pointer gets them.
TEST_F(SkinButtonTest, DoubleClickReportsItsSecondPressAsDoubleClicked) {
    // The second press arrives as BN_DOUBLECLICKED in place of BN_SKIN_PRESSED, and its release
    // brings no second BN_CLICKED.
    QTest::mouseDClick(body.windowHandle(), Qt::LeftButton, {}, key->pos() + centre);
    EXPECT_EQ(owner.codes,
              (Codes{BN_SKIN_PRESSED, BN_SKIN_RELEASED, BN_CLICKED, BN_DOUBLECLICKED, BN_SKIN_RELEASED}));
}

TEST_F(SkinButtonTest, PressOnTheMagentaCornerFallsThroughToTheWindowBehind) {
    EXPECT_FALSE(key->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(key->mask().contains(centre));
    // (11, 11) in the body is (1, 1) in the key, inside the 4-pixel corner that the mask leaves
    // out. Sending it to the window lets Qt choose the receiver; sent to the key itself, it would
    // bypass the mask.
    QTest::mouseClick(body.windowHandle(), Qt::LeftButton, {}, QPoint(11, 11));  // the key's corner
    EXPECT_TRUE(owner.codes.empty());
    EXPECT_EQ(body.presses, 1);
    QTest::mouseClick(body.windowHandle(), Qt::LeftButton, {}, key->pos() + centre);
    // Still 1: the key kept this press instead of passing it to the body.
    EXPECT_EQ(body.presses, 1);
    EXPECT_EQ(owner.codes, (Codes{BN_SKIN_PRESSED, BN_SKIN_RELEASED, BN_CLICKED}));
}

TEST(SkinButtonImage, TheShapeStopsAtTheKeySoTheKeyBelowIsPaintedWhole) {
    QWidget body;
    body.resize(60, 60);
    Recorder owner;
    auto* upper = new CSkinButton(&body, SkinRect{0, 0, 40, 25}, kId, "8");
    // The image is 40 x 50, with the pressed face in rows 25 to 49. A shape cut from both faces
    // would reach past this key and into the lower one, which starts at row 28.
    upper->SetImage(kId, &owner, TwoFaceKey(40, 25), 0);
    auto* lower = new CSkinButton(&body, SkinRect{0, 28, 40, 53}, kId, "0");
    lower->SetImage(kId, &owner, TwoFaceKey(40, 25), 0);
    EXPECT_TRUE(QRect(0, 0, 40, 25).contains(upper->mask().boundingRect()));
    body.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&body));
    const QImage shot = body.grab().toImage();
    // Rows 33 and 48 of the body are rows 5 and 20 of the lower key. Both fall within the 25 to 49
    // that an overlong upper shape would cover.
    EXPECT_EQ(shot.pixel(20, 28 + 5), kTestNormalFace);
    EXPECT_EQ(shot.pixel(20, 28 + 20), kTestNormalFace);
}

TEST(SkinButtonImage, MissingImageLeavesTheKeyBlankAndRectangular) {
    QWidget body;
    Recorder owner;
    auto* key = new CSkinButton(&body, SkinRect{0, 0, 40, 25}, kId, "5");
    // An id without an image gives 1, and the key must stay usable afterwards.
    EXPECT_EQ(key->SetImage(kId, &owner, 9999, 0, 0), 1);
    EXPECT_TRUE(key->mask().isEmpty());  // no mask: the whole rectangle
    body.show();
    // Asks for the paint at once, so the key has to get through painting without an image; no
    // pixels are compared.
    key->repaint();
}

TEST(StatusLamp, ShowsTheCellOfStateAndPhaseAndBlinks) {
    QWidget body;
    auto* lamp = new CStatusLamp(&body, LampSheet(30, 20, 3));
    lamp->setGeometry(14, 16, 30, 20);
    body.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&body));
    // The middle of a 30 x 20 cell. The colour tells which cell is drawn: red is phase * 100 + 50
    // and green is state * 60 + 30.
    auto colour = [&] { return lamp->grab().toImage().pixel(15, 10); };

    lamp->SetState(0, 0, 0, 0);
    EXPECT_EQ(colour(), qRgb(50, 30, 7));
    EXPECT_FALSE(lamp->IsBlinking());

    // Non-zero values in the last two arguments make the lamp blink, starting from the phase
    // given. State 1 in phase 0 is 50 red and 1 * 60 + 30 = 90 green.
    lamp->SetState(1, 0, 125, 75);
    EXPECT_EQ(colour(), qRgb(50, 90, 7));
    EXPECT_TRUE(lamp->IsBlinking());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lamp->Phase() == 1; }, 2000));
    EXPECT_EQ(colour(), qRgb(150, 90, 7));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lamp->Phase() == 0; }, 2000));

    // Zero times stop the blinking and hold the lamp at the given phase.
    lamp->SetState(1, 0, 0, 0);
    EXPECT_FALSE(lamp->IsBlinking());
    EXPECT_EQ(colour(), qRgb(50, 90, 7));
}

TEST(PicturePanel, GrowsToItsImageAtTheSamePosition) {
    QWidget page;
    auto* panel = new CPicturePanel(&page);
    panel->setGeometry(7, 9, 100, 200);
    // Two columns of 60 by two rows of 130 make 120 x 260, which replaces the 100 x 200 set above
    // while (7, 9) stays.
    EXPECT_TRUE(panel->SetImage(LampSheet(60, 130, 2)));
    EXPECT_EQ(panel->geometry(), QRect(7, 9, 120, 260));
    EXPECT_FALSE(panel->SetImage(9999));
}

TEST(HyperLink, EmptyTextShowsTheUrlAndColoursFollowItsState) {
    QWidget dialog;
    auto* link = new CHyperLink(&dialog);
    link->setGeometry(10, 10, 300, 40);
    link->SetURL("http://www.pelmora.example");
    // The address and the geometry are set before Attach(), and the results are read after it.
    link->Attach();
    EXPECT_EQ(link->text(), "http://www.pelmora.example");
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->toolTip(), "http://www.pelmora.example");
    // Sized to its text: left-aligned, so the left edge stays.
    EXPECT_EQ(link->geometry().left(), 10);
    EXPECT_EQ(link->width(), link->fontMetrics().horizontalAdvance(link->text()));
    EXPECT_EQ(link->height(), link->fontMetrics().height());

    EXPECT_EQ(link->TextColour(), QColor(0, 0, 255));
    // Focus events sent by hand reach the link although the dialog is never shown and cannot take
    // real focus.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(link, &focusIn);
    EXPECT_TRUE(link->IsArmed());
    EXPECT_EQ(link->TextColour(), QColor(0, 128, 128));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 128, 128));
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(link, &focusOut);
    EXPECT_FALSE(link->IsArmed());
    EXPECT_EQ(link->TextColour(), QColor(0, 0, 255));
}

TEST(HyperLink, TextTakenAsUrlWhenNoneIsGivenAndCentredTextShrinksSymmetrically) {
    QWidget dialog;
    auto* link = new CHyperLink(&dialog);
    link->setText("www.pelmora.example");
    link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    link->setGeometry(0, 0, 400, 30);
    link->Attach();
    EXPECT_EQ(link->URL(), "www.pelmora.example");
    const int tw = link->fontMetrics().horizontalAdvance(link->text());
    EXPECT_EQ(link->width(), tw);
    // The spare width is split evenly: a text 100 wide in the 400 would start at (400 - 100) / 2 =
    // 150.
    EXPECT_EQ(link->geometry().left(), (400 - tw) / 2);
}

TEST(SkinDialog, BackgroundStretchesToTheDialogAndSlidersKeepTheirOwnBackground) {
    CSkinDialog dialog;
    ASSERT_TRUE(dialog.SetBackground(LampSheet(16, 9, 2)));  // 32 x 18, four coloured quarters
    // Ten times the image in both directions, so each quarter becomes 160 x 90. (100, 50) then
    // falls in the upper left cell and (300, 170) in the lower right one.
    dialog.resize(320, 180);
    auto* label = new QLabel("Account", &dialog);
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixel(100, 50), qRgb(50, 30, 7));
    EXPECT_EQ(shot.pixel(300, 170), qRgb(150, 90, 7));
    // The label lets the dialog's picture show through, while the slider fills in its own
    // background.
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_TRUE(slider->autoFillBackground());
    EXPECT_FALSE(CSkinDialog().SetBackground(9999));
}
