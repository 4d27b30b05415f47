// The phone window as the user meets it: its shape, keys that show their pressed face, the number
// display's line layout, the keyboard, the status line, holding a key for speed dial, the hand-over
// from other programs, the minimise key and the Exit key's log-off.
#include <atomic>
#include <string>
#include <thread>

#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "gui/service_client/modal_script.h"
#include "ipc/ipc.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"
#include "window/phone_tool_tip.h"
#include "window/skin_button.h"
#include "core/window_messages.h"

namespace {

// Section of the stored speed-dial entries: value "Nu5" belongs to digit key 5 and holds a number,
// optionally followed by a semicolon and a name, as in "123;Alice".
constexpr const char* kSpeedDial = "AddIns\\Speed Dial Manager";

// The stored settings and the start parameters live outside the window, so the fixture sets them
// up first and leaves creating the window to each test.
class MainWindowTest : public ::testing::Test {
protected:
    // These codes decide how a foreign-style number is normalised: with "00", "0" and "44", the
    // tests below expect "+44 (0)20 7946 0000" to become "00442079460000".
    MainWindowTest() {
        StartParams() = StartParameters{};
        SettingsStore::WriteString("Telephony", "International Code", "00");
        SettingsStore::WriteString("Telephony", "National Code", "0");
        SettingsStore::WriteString("Telephony", "Country Code", "44");
    }
    // The body runs before the members are destroyed, so the parameters are reset while the window
    // still exists.
    ~MainWindowTest() override { StartParams() = StartParameters{}; }

    // Called by the test itself rather than by the constructor, so that a test can write the
    // settings it needs before the window is created.
    void Open() {
        window = std::make_unique<CMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The entry must be one that has a key: Key(18), for one, is null.
    QPoint CentreOf(int entry) const { return window->Key(entry)->geometry().center(); }
    // The press goes to the native window and not to the key's widget, so Qt has to find the key
    // under the point itself, as with a real mouse. Release does the same.
    void Press(int entry) { QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, CentreOf(entry)); }
    void Release(int entry) { QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, CentreOf(entry)); }
    // Sends a press and a release for each character to the window, so the text is appended to the
    // number already displayed.
    void Type(const QString& keys) { QTest::keyClicks(window.get(), keys); }

    std::unique_ptr<CMainWindow> window;
};

// Runs `send` on another thread, as another program would, while this thread runs the window.
template <typename F>
void FromAnotherProgram(F send) {
    // Set by the other thread and polled by this one, hence atomic.
    std::atomic<bool> done = false;
    std::thread other([&] {
        send();
        done = true;
    });
    // Waiting here keeps this thread's event loop running, so the window can answer what `send`
    // sends. Joining straight away would block the very thread that has to answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    // Needed even after a timed-out wait, since destroying a thread that is still joinable ends
    // the program.
    other.join();
}

// Dark text pixels of the display inside `area`.
int TextPixels(const QImage& shot, const QRect& area) {
    int n = 0;
    // QRect's bottom and right are the last row and column inside the rectangle, so the inclusive
    // loops cover exactly its width times its height.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 140) ++n;
    return n;
}

}  // namespace

TEST_F(MainWindowTest, OpensShapedBySkinWithEveryKeyInPlace) {
    Open();
    EXPECT_EQ(window->size(), QSize(182, 472));
    ASSERT_TRUE(window->HasSkinRegion());
    // The first and the last pixel of the 182 by 472 window lie outside the skin's shape, and its
    // middle (91, 236) lies inside. A plain rectangle would fail the first two checks.
    EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(window->mask().contains(QPoint(181, 471)));
    EXPECT_TRUE(window->mask().contains(QPoint(91, 236)));
    EXPECT_EQ(window->Key(0)->geometry(), QRect(70, 402, 39, 24));
    EXPECT_EQ(window->Key(12)->geometry(), QRect(69, 213, 45, 45));
    EXPECT_EQ(window->Key(19)->geometry(), QRect(20, 53, 141, 30));
    // Not every entry number has a key, so code that walks the entries has to expect null.
    EXPECT_EQ(window->Key(18), nullptr);
    EXPECT_EQ(window->Key(13)->toolTip(), "Hang Up / Clear");
    // The lamp's tip is looked up by a tool number on the window, unlike a key's, which is the
    // widget's own tooltip.
    EXPECT_EQ(window->ToolTip()->RectToolText(window.get(), kToolLamp), "Connection Status");
    EXPECT_EQ(window->windowTitle(), "Pelmora Internet Telephone");
}

TEST_F(MainWindowTest, WithoutItsSkinThePhoneStillOpensRectangularAndWorks) {
    // Open() would load the default skin, so the window is created here with a name that has none.
    window = std::make_unique<CMainWindow>(QStringLiteral("NoSuchSkin"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(window->HasSkinRegion());
    // An empty mask means that no shape was set, which leaves the window rectangular.
    EXPECT_TRUE(window->mask().isEmpty());
    EXPECT_EQ(window->size(), QSize(182, 472));
    Type("0201");
    EXPECT_EQ(window->displayNumber, "0201");
    // The picture is not examined: the call makes the window paint itself once without its skin.
    window->grab();
}

TEST_F(MainWindowTest, KeyShowsItsPressedFaceWhileHeld) {
    Open();
    const QImage faces(":/bitmap/223");
    ASSERT_FALSE(faces.isNull());
    // The bitmap holds both faces one above the other, the released one in the upper half and the
    // pressed one in the lower.
    const int half = faces.height() / 2;
    // A point of the key's face where the two faces differ.
    QPoint local;
    // The break leaves just the inner loop; the outer one stops because `local` is no longer null.
    // QPoint(0, 0) counts as null, so a match at the very corner does not end the search.
    for (int y = 0; y < half && local.isNull(); ++y)
        for (int x = 0; x < faces.width(); ++x)
            if (faces.pixel(x, y) != faces.pixel(x, y + half) && qGreen(faces.pixel(x, y)) > 40) {
                local = QPoint(x, y);
                break;
            }
    ASSERT_FALSE(local.isNull());
    // Turns the point on the key's face into a point of the window, which is what the grabbed
    // picture is indexed by.
    const QPoint onWindow = window->Key(5)->pos() + local;

    EXPECT_EQ(window->grab().toImage().pixel(onWindow), faces.pixel(local));
    Press(5);
    EXPECT_TRUE(window->Key(5)->IsShownPressed());
    // The same point one half lower in the bitmap is its counterpart on the pressed face.
    EXPECT_EQ(window->grab().toImage().pixel(onWindow), faces.pixel(local + QPoint(0, half)));
    Release(5);
    EXPECT_EQ(window->grab().toImage().pixel(onWindow), faces.pixel(local));
    // Press and release together type the digit once.
    EXPECT_EQ(window->displayNumber, "5");
}

TEST_F(MainWindowTest, NumberAreaBreaksLinesFromTheEnd) {
    Open();
    // Up to 20 digits go on lines of 10 in the 20-pixel font, longer numbers on lines of 14 in the
    // 15-pixel font. Lines fill from the end, so the top one takes the rest: 12 digits leave 2
    // there, 21 leave 7. Of the 45 sevens, three full lines show 42.
    struct Case {
        QString typed;
        std::vector<std::string> lines;  // top line first
        int fontPixelSize;
    } cases[] = {
        {"12345", {"12345"}, 20},
        {"123456789012", {"12", "3456789012"}, 20},
        {"12345678901234567890", {"1234567890", "1234567890"}, 20},
        {"123456789012345678901", {"1234567", "89012345678901"}, 15},
        {QString(45, '7'), {std::string(14, '7'), std::string(14, '7'), std::string(14, '7')}, 15},
    };
    for (const Case& c : cases) {
        // All cases share one window and typing appends, so the previous number has to go first.
        window->displayNumber.clear();
        Type(c.typed);
        const CMainWindow::NumberLayout layout = window->LayOutNumber();
        EXPECT_EQ(layout.lines, c.lines) << c.typed.toStdString();
        EXPECT_EQ(layout.fontPixelSize, c.fontPixelSize) << c.typed.toStdString();
    }
    // Still the number of the last case: 45 digits were typed, and those beyond the maximum were
    // not taken.
    EXPECT_EQ(window->displayNumber.size(), CMainWindow::kMaxDisplayNumber);

    // Drawn right-aligned on the bottom line: the text ends at the area's right edge.
    window->displayNumber = "12345";
    // Assigning the field draws nothing by itself, so the area is redrawn before the picture is
    // taken.
    window->DrawNumberArea();
    const QImage shot = window->grab().toImage();
    EXPECT_GT(TextPixels(shot, QRect(110, 150, 36, 20)), 30);
    // Five digits fit on the bottom line at the right, so the upper left of the area must stay
    // empty.
    EXPECT_EQ(TextPixels(shot, QRect(36, 124, 60, 20)), 0);
}

TEST_F(MainWindowTest, KeyboardTypesPressesAndClears) {
    Open();
    // A star typed into an empty display becomes the plus of an international number.
    Type("*");
    EXPECT_EQ(window->displayNumber, "+");
    Type("44*#20.");
    EXPECT_EQ(window->displayNumber, "+4420");  // star only first, hash only with IP dialling
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    EXPECT_EQ(window->displayNumber, "+442");
    QTest::keyPress(window.get(), '7');
    // The keyboard drives the same on-screen key as the mouse, so it shows its pressed face until
    // the keyboard key is released.
    EXPECT_TRUE(window->Key(7)->IsShownPressed());
    QTest::keyRelease(window.get(), '7');
    EXPECT_FALSE(window->Key(7)->IsShownPressed());
    EXPECT_EQ(window->displayNumber, "+4427");

    // A key held while the phone loses the keyboard is let go.
    QTest::keyPress(window.get(), '9');
    // No release event will follow once the focus is gone, so the loss of focus itself must lift
    // the key, stop the hold timer and forget the held character. Otherwise the key would later
    // count as held for speed dial.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(window.get(), &focusOut);
    EXPECT_FALSE(window->Key(9)->IsShownPressed());
    EXPECT_FALSE(window->Timers().IsRunning(kTimerKeyHeld));
    EXPECT_EQ(window->heldChar, 0);

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->displayNumber.empty());
    EXPECT_EQ(window->StatusText(), "Disconnected");
    Type("+");
    EXPECT_EQ(window->displayNumber, "+");
}

TEST_F(MainWindowTest, IpDiallingLetsTheHashKeyTypeADot) {
    // Stored before the window opens. With this setting on, each hash is entered as a dot, so
    // "10#0#0#1" reads as an IP address.
    SettingsStore::WriteInt("Configuration", "Incoming", 1);
    Open();
    Type("10#0#0#1");
    EXPECT_EQ(window->displayNumber, "10.0.0.1");
    // The fixture does not reset this setting, and KeyboardTypesPressesAndClears relies on the
    // hash key typing nothing.
    SettingsStore::WriteInt("Configuration", "Incoming", 0);
}

TEST_F(MainWindowTest, StatusLineFollowsRegistrationAndPendingCall) {
    Open();
    // While logged off (0), searching changes the text but a pending call does not. Once
    // registered (2), a pending call turns "Ready" into "Call ?", and status index 7 gives
    // "Connected".
    struct Case {
        int registrationState;
        bool searching;
        bool autoCall;
        int statusIndex;
        const char* text;
    } cases[] = {
        {0, false, false, 9, "Disconnected"}, {0, true, false, 9, "Searching..."},
        {0, false, true, 0, "Disconnected"},  {2, false, false, 0, "Ready"},
        {2, false, true, 0, "Call ?"},        {2, false, false, 7, "Connected"},
    };
    for (const Case& c : cases) {
        window->registrationState = c.registrationState;
        window->searching = c.searching;
        StartParams().autoCall = c.autoCall;
        window->statusIndex = c.statusIndex;
        EXPECT_EQ(window->StatusText(), c.text);
    }
    // The last case left the window registered and connected, so the logged-off state is restored
    // before drawing.
    window->registrationState = 0;
    window->searching = false;
    window->statusIndex = 9;
    StartParams().autoCall = false;
    window->DrawStatusLine();
    // "Disconnected" is drawn centred in the status line.
    const QImage shot = window->grab().toImage();
    // The window is 182 pixels wide, so x = 91 is its middle; centred text must leave dark pixels
    // on both sides of it.
    EXPECT_GT(TextPixels(shot, QRect(50, 183, 40, 15)), 20);
    EXPECT_GT(TextPixels(shot, QRect(91, 183, 40, 15)), 20);
}

TEST_F(MainWindowTest, HoldingAKeyWithASpeedDialEntryDoesNothingWhileLoggedOff) {
    SettingsStore::WriteString(kSpeedDial, "Nu5", "+44 (0)20 7946 0000;Bob");
    Open();
    Press(5);
    EXPECT_TRUE(window->Timers().IsRunning(kTimerKeyHeld));
    // The key stays down until the hold timer has run out by itself, so the entry had its chance
    // to be dialled and was passed over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Timers().IsRunning(kTimerKeyHeld); }, 5000));
    Release(5);
    EXPECT_EQ(window->displayNumber, "5");
    EXPECT_FALSE(StartParams().autoCall);
    EXPECT_EQ(window->StatusText(), "Disconnected");
}

TEST_F(MainWindowTest, HoldingAKeyDuringASessionDialsItsSpeedDialEntry) {
    SettingsStore::WriteString(kSpeedDial, "Nu5", "+44 (0)20 7946 0000;Bob");
    Open();
    // Set by hand in place of a real log-on; this is what lets the hold in this test dial, unlike
    // the one before.
    window->serviceActive = true;
    Press(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return StartParams().autoCall; }, 5000));
    // The entry replaces the "5" that the press typed. Its name after the semicolon is cut off,
    // the plus becomes "00" and the bracketed zero is dropped.
    EXPECT_EQ(window->displayNumber, "00442079460000");
    // The number is not called at once: the call stays pending while this timer runs, which is the
    // time the user has to cancel it.
    EXPECT_TRUE(window->Timers().IsRunning(kTimerAutoCall));
    Release(5);
    // The hang-up key cancels the pending call and keeps the number.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, CentreOf(13));
    EXPECT_FALSE(StartParams().autoCall);
    EXPECT_EQ(window->displayNumber, "00442079460000");
}

TEST_F(MainWindowTest, TapWithoutSpeedDialEntryOnlyTypes) {
    Open();
    // With a session active, the missing entry is the one reason left for not dialling.
    window->serviceActive = true;
    Press(3);
    Release(3);
    EXPECT_FALSE(window->Timers().IsRunning(kTimerKeyHeld));
    EXPECT_EQ(window->displayNumber, "3");
}

TEST_F(MainWindowTest, MinutesRemainingShowForTenSecondsThenTheNumberAgain) {
    Open();
    window->serviceActive = true;
    window->inCall = true;
    window->displayNumber = "02079460000";
    window->minutesText = "42";
    window->minutesShown = true;
    window->Timers().SetTimer(kTimerMinutesShown, 50);  // 10000 ms in service; shortened here
    window->DrawNumberArea();
    EXPECT_EQ(window->ToolTip()->RectToolText(window.get(), kToolNumber), "Maximum duration of this call");
    // The number area is captured twice, with the minutes and after the timer has ended; the two
    // must differ, as the second shows the phone number again.
    const QImage minutes = window->grab(QRect(35, 122, 112, 49)).toImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->minutesShown; }, 3000));
    EXPECT_FALSE(window->Timers().IsRunning(kTimerMinutesShown));
    const QImage number = window->grab(QRect(35, 122, 112, 49)).toImage();
    EXPECT_NE(minutes, number);
}

TEST_F(MainWindowTest, HangUpWhileIdleEndsTheCallTimeAndClearsTheNumber) {
    Open();
    // The newest call is entry 0, and that is where the call time is written on hanging up.
    PushCallListEntry(window->callList, "02079460000");
    window->displayNumber = "02079460000";
    window->callTimerRunning = true;
    // 3725 seconds are 3600 + 120 + 5, so one hour, two minutes and five seconds.
    window->callDuration = std::chrono::seconds(3725);
    window->statusIndex = 11;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, CentreOf(13));
    EXPECT_FALSE(window->callTimerRunning);
    EXPECT_EQ(window->callList.times[0], "01:02:05");
    // With no call pending, the hang-up key clears the number, whereas cancelling a pending call
    // keeps it.
    EXPECT_TRUE(window->displayNumber.empty());
    EXPECT_EQ(window->statusIndex, 0);
    EXPECT_EQ(window->ToolTip()->RectToolText(window.get(), kToolNumber), "Phone Number");
}

TEST_F(MainWindowTest, ChosenAudioDevicesAreStoredSpeakerFirst) {
    Open();
    // The first parameter picks the place in the stored pair and the second is the device: 2 fills
    // the first place with 3, then 1 fills the second with 1. Any order of choosing gives "3,1".
    window->SendMessage(WM_PHONE_AUDIO_DEVICE, 2, 3);
    window->SendMessage(WM_PHONE_AUDIO_DEVICE, 1, 1);
    EXPECT_EQ(SettingsStore::GetString("Audio", "Audio Devices", ""), "3,1");
    window->SendMessage(WM_PHONE_AUDIO_DEVICE, 7, 5);  // only rewrites
    EXPECT_EQ(SettingsStore::GetString("Audio", "Audio Devices", ""), "3,1");
}

TEST_F(MainWindowTest, SpeedDialTooltipsFollowTheEntries) {
    SettingsStore::WriteString(kSpeedDial, "Nu3", "123;Alice");
    SettingsStore::WriteString(kSpeedDial, "Nu4", "5550100");
    Open();
    // The tip prefers the name after the semicolon and falls back to the number when there is
    // none.
    EXPECT_EQ(window->Key(3)->toolTip(), "Speed dial - Alice");
    EXPECT_EQ(window->Key(4)->toolTip(), "Speed dial - 5550100");
    EXPECT_EQ(window->Key(6)->toolTip(), "");
    // An entry with neither number nor name counts as empty. The message tells the window which
    // key's tip to refresh after the store has changed.
    SettingsStore::WriteString(kSpeedDial, "Nu3", ";");
    window->SendMessage(WM_PHONE_SPEED_DIAL_CHANGED, 3, 0);
    EXPECT_EQ(window->Key(3)->toolTip(), "");
    window->SendMessage(WM_PHONE_SPEED_DIAL_CHANGED, 12, 0);  // no such key: ignored
}

TEST_F(MainWindowTest, HandOverThroughTheWindowClassShowsTheNormalisedNumber) {
    // The number travels through the settings store, not in the message, so it must be written
    // before the message is sent.
    SettingsStore::WriteString("Call List", "FA", "+44 (0)20 7946 0000");
    Open();
    FromAnotherProgram([] {
        const platform::ipc::WindowHandle phone = platform::ipc::FindWindow("ZephlinClass");
        ASSERT_NE(phone, 0u);
        EXPECT_TRUE(platform::ipc::SendMessage(phone, WM_PHONE_DIAL_HANDOVER, 0, 0).has_value());
    });
    EXPECT_EQ(window->displayNumber, "00442079460000");
    EXPECT_FALSE(StartParams().autoCall);

    SettingsStore::WriteString("Call List", "FA", "020 7946 0001");
    FromAnotherProgram([] {
        // A first parameter of 1 also asks for the call to be placed, so it becomes pending; with
        // 0 above, the number was just shown.
        platform::ipc::SendMessage(platform::ipc::FindWindow("ZephlinClass"), WM_PHONE_DIAL_HANDOVER, 1, 0);
    });
    // A national number keeps its leading zero and loses only its spaces.
    EXPECT_EQ(window->displayNumber, "02079460001");
    EXPECT_TRUE(StartParams().autoCall);
    EXPECT_TRUE(window->Timers().IsRunning(kTimerAutoCall));
    // Logged off, the expiring timer is only stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Timers().IsRunning(kTimerAutoCall); }, 6000));
    EXPECT_EQ(window->displayNumber, "02079460001");
}

TEST_F(MainWindowTest, OtherProgramsReachOnlyTheMessagesMeantForThem) {
    Open();
    // Minimised first, so that the activation request at the end has a visible effect.
    window->showMinimized();
    FromAnotherProgram([] {
        const auto phone = platform::ipc::FindWindow("ZephlinClass");
        // Messages whose parameters point into the phone's memory are refused from outside.
        EXPECT_EQ(platform::ipc::SendMessage(phone, WM_PHONE_PREFERENCES, 0, 0x1234), 0);
        // The same command sent from inside the phone logs off, as the Exit test shows; from
        // outside it must leave the window open.
        EXPECT_EQ(platform::ipc::SendMessage(phone, WM_COMMAND, kIdClose, 0), 0);
        platform::ipc::SendMessage(phone, platform::ipc::kWmActivateRequest, 0, 0);
    });
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, MinimiseKeyMinimisesTheWindow) {
    Open();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, CentreOf(17));
    EXPECT_TRUE(window->isMinimized());
}

// The window here was never logged on: Exit still logs off into the log-on dialog, shown once even
// when Exit comes again while it is open, and its Close ends the phone through the shut-down order.
TEST_F(MainWindowTest, ExitKeyLogsOffIntoTheLogOnDialogWhoseCloseEndsThePhone) {
    Open();
    PushCallListEntry(window->callList, "02079460000");
    bool logOnDialogShown = false;
    bool secondModal = false;
    // Has to exist before the click below, which returns only after the log-on dialog has closed.
    ModalScript script({
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<CLogOnDialog*>(modal);
            logOnDialogShown = dialog != nullptr;
            window->SendMessage(WM_COMMAND, MakeWParam(kIdClose, BN_CLICKED), 0);
            // Queued instead of clicked directly, so that this step returns before the dialog
            // closes.
            if (dialog) QTimer::singleShot(0, dialog->CloseButton(), &QPushButton::click);
        },
        [&](QWidget* modal) {
            // Reached only if the repeated Exit opened another dialog; closing it keeps the test
            // from hanging, and the flag reports it.
            secondModal = true;
            modal->close();
        },
    });
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, CentreOf(16));
    EXPECT_TRUE(logOnDialogShown);
    EXPECT_TRUE(window->loggedOff);
    // The phone ends after the click has returned, so its window's disappearance is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    // The call list is written to the store on the way out, with the newest call as "Nu0".
    EXPECT_EQ(SettingsStore::GetString("Call List", "Nu0", ""), "02079460000");
    EXPECT_TRUE(QTest::qWaitFor([] { return platform::ipc::FindWindow("ZephlinClass") == 0u; }, 10000));
    // Exit on the ended phone asks for nothing.
    window->SendMessage(WM_COMMAND, MakeWParam(kIdClose, BN_CLICKED), 0);
    EXPECT_FALSE(secondModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, DraggingTheBodyMovesThePhoneButPressingAKeyDoesNot) {
    Open();
    window->move(100, 100);
    const QPoint start = window->pos();
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, CentreOf(5));
    // A drag that starts on a key belongs to that key, even when the pointer leaves it.
    QTest::mouseMove(window->windowHandle(), CentreOf(5) + QPoint(30, 20));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, CentreOf(5) + QPoint(30, 20));
    EXPECT_EQ(window->pos(), start);

    // A point at the left edge of the body, where no key lies.
    const QPoint body(8, 250);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, body);
    QTest::mouseMove(window->windowHandle(), body + QPoint(30, 20));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, body + QPoint(30, 20));
    // The test pointer moves with the window, so only the direction is certain.
    EXPECT_GE(window->pos().x(), start.x() + 30);
    EXPECT_GE(window->pos().y(), start.y() + 20);
}
