// The phone's keys, the keyboard and the window timers.
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimerEvent>

#include "call/rtc_engine.h"
#include "service/service_client.h"
#include "core/start_parameters.h"
#include "numbers/dialing_rules.h"
#include "resources/string_table.h"
#include "window/main_window.h"
#include "window/screen_saver.h"
#include "window/phone_tool_tip.h"
#include "window/skin_button.h"
#include "window/speed_dial.h"
#include "core/window_messages.h"
#include "integration/access_interface.h"

namespace {

constexpr int kHoldMs = 3000;
constexpr int kAutoCallMs = 3000;
constexpr uint32_t kStringPhoneNumberTip = 4021;
constexpr uint32_t kStringNumberRejected = 6101;
constexpr uint32_t kStringNumberRejectedCaption = 6100;

bool IsKeypadChar(int ch) { return (ch >= '0' && ch <= '9') || ch == '*' || ch == '.' || ch == '#'; }

// The character a key event types, with the control keys the keyboard handling knows.
int CharOf(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Backspace: return '\b';
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Escape: return 0x1B;
    default: break;
    }
    const QString text = e->text();
    if (text.size() != 1 || text[0].unicode() > 0x7F) return 0;
    return text[0].toLatin1();
}

}  // namespace

const CMainWindow::TimerEntry CMainWindow::kTimerTable[] = {
    {kTimerRegistrationRetry, &CMainWindow::OnRegistrationRetry},
    {kTimerUnattended, &CMainWindow::OnUnattendedTimer},
    {kTimerProxyTable, &CMainWindow::OnProxyTableTimer},
    {kTimerKeyHeld, &CMainWindow::OnKeyHeld},
    {kTimerAutoCall, &CMainWindow::OnAutoCallTimer},
    {kTimerCallClock, &CMainWindow::OnCallClock},
    {kTimerPopupPoll, &CMainWindow::OnPopupPollTimer},
    {kTimerMinutesShown, &CMainWindow::OnMinutesShownEnd},
};

void CMainWindow::PressKey(int controlId) {
    const int k = controlId - kIdDigit0;
    if (displayNumber.size() >= kMaxDisplayNumber && !inCall) TellHandset(6, 1);
    if (displayNumber.size() < kMaxDisplayNumber) {
        heldKeyIndex = k;
        if (controlId == kIdStar) {
            if (displayNumber.empty()) displayNumber = "+";
        } else if (controlId == kIdHash) {
            if (settings.ipDialing) displayNumber += '.';
        } else {
            displayNumber += static_cast<char>('0' + k);
        }
        DrawNumberArea();
    }
    if (rtc_) rtc_->SendDigit(k);
    if (!inCall) timers_.SetTimer(kTimerKeyHeld, kHoldMs);
    setFocus();
}

void CMainWindow::ReleaseKey() {
    timers_.KillTimer(kTimerKeyHeld);
    setFocus();
}

void CMainWindow::RefreshSpeedDialTip(int keyIndex) {
    if (keyIndex < 0 || keyIndex >= kKeypadKeys) return;
    toolTip_->UpdateWindowToolText(keys_[keyIndex], SpeedDialTip(LookUpSpeedDial(keyIndex)));
}

void CMainWindow::PlaceCall() {
    // A pre-call pop-up that shows takes this press; the next one places the call.
    if (!preCallPopupPending_ && service_ && service_->state.popupsAllowed && settings.displayPopups) {
        preCallPopupPending_ = true;
        if (ShowDuePopup(2) == 1) return;
    }
    preCallPopupPending_ = false;
    if (!inCall) TellHandset(6, 1);
    if (registrationState != 2 || inCall || displayNumber.empty()) return;
    const DialStringResult dial = BuildDialString(displayNumber, settings);
    if (dial.rejected) {
        QMessageBox::warning(this, QString::fromStdString(LoadString(kStringNumberRejectedCaption)),
                             QString::fromStdString(LoadString(kStringNumberRejected)));
        return;
    }
    if (dial.ignored) return;
    dialedNumber = dial.dialedNumber;
    StartParams().autoCall = false;
    // The engine sends the INVITE within its call command; the rest of the press (the call list,
    // the screen saver, the rate session's worker thread) follows it instead of delaying it, and
    // happens whether or not the call could be placed. Nothing of it is drawn before the next
    // paint, so the user sees the same.
    StartCallSession();
    PushCallListEntry(callList, displayNumber);
    if (screenSaver_) screenSaver_->Inhibit();
    if (service_) {
        // The service sessions of this call (rate, call record) name it without the "+": the
        // international digits, or the dotted address.
        service_->state.dialedNumber.Set(dialedNumber.starts_with('+') ? dialedNumber.substr(1) : dialedNumber);
        if (dial.startRateSession) {
            service_->SetSettings(SnapshotSessionSettings(settings, StartParams()));
            service_->StartMakeCallSession();
        }
    }
}

void CMainWindow::HangUp(bool reportCall) {
    if (StartParams().autoCall) {
        StartParams().autoCall = false;
        DrawStatusLine();
        return;
    }
    if (inCall) {
        // The engine ends the call; its end report does the rest.
        if (rtc_) rtc_->HangUp();
        return;
    }
    EndOfCall(reportCall, false);
    statusIndex = 0;
    DrawStatusLine();
}

void CMainWindow::EndOfCall(bool accountSession, bool callRecord) {
    if (!inCall) TellHandset(6, 1);
    if (callTimerRunning) {
        timers_.KillTimer(kTimerCallClock);
        SetNewestCallTime(callList, DurationText(callDuration));
        callTimerRunning = false;
    }
    if (inCall) {
        if (access_) access_->CallEnded();
        TellHandset(1, 0);
        TellHandset(2, 0);
        inCall = false;
        if (service_ && service_->state.popupsAllowed && settings.displayPopups) ShowDuePopup(3);
    }
    if ((accountSession || callRecord) && service_) {
        service_->SetSettings(SnapshotSessionSettings(settings, StartParams()));
        service_->StartAccountSession(false, callRecord);
    }
    if (minutesShown) {
        timers_.KillTimer(kTimerMinutesShown);
        minutesShown = false;
    }
    displayNumber.clear();
    DrawNumberArea();
    toolTip_->UpdateRectToolText(this, kToolNumber, LoadString(kStringPhoneNumberTip));
    if (screenSaver_) screenSaver_->Allow();
}

void CMainWindow::timerEvent(QTimerEvent* e) {
    const std::optional<int> id = timers_.Identify(e);
    if (!id) {
        QWidget::timerEvent(e);
        return;
    }
    // Without an active service session an expiring timer is only stopped.
    if (!serviceActive) {
        timers_.KillTimer(*id);
        return;
    }
    for (const TimerEntry& entry : kTimerTable)
        if (entry.id == *id) {
            (this->*entry.handler)();
            return;
        }
    timers_.KillTimer(*id);
}

void CMainWindow::OnKeyHeld() {
    // One hold dials once, however long the key stays down.
    timers_.KillTimer(kTimerKeyHeld);
    const SpeedDialEntry entry = LookUpSpeedDial(heldKeyIndex);
    if (!entry.found) return;
    displayNumber = entry.number;
    NormaliseEnteredNumber(displayNumber, settings.internationalPrefix, settings.nationalPrefix);
    DrawNumberArea();
    StartParams().autoCall = true;
    timers_.SetTimer(kTimerAutoCall, kAutoCallMs);
    DrawStatusLine();
}

void CMainWindow::OnAutoCallTimer() {
    if (StartParams().autoCall) PlaceCall();
    timers_.KillTimer(kTimerAutoCall);
    StartParams().autoCall = false;
    DrawStatusLine();
}

void CMainWindow::OnCallClock() {
    const auto sinceStart = std::chrono::system_clock::now() - callStart;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(sinceStart);
    ScheduleCallClock(sinceStart);
    if (elapsed == callDuration) return;
    callDuration = elapsed;
    if (settings.displayTimer) DrawStatusLine();
}

void CMainWindow::ScheduleCallClock(std::chrono::system_clock::duration sinceStart) {
    // The elapsed time changes once a second, so the clock wakes just after each whole second of
    // the call instead of four times a second; each wake-up aims at the next second anew, so a
    // timer that fires early or late, or a clock that is set, costs no second on the display.
    constexpr std::chrono::milliseconds kSecond{1000}, kPastTheSecond{2};
    const auto intoSecond = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart) % kSecond;
    const auto wait = intoSecond.count() < 0 ? kSecond : kSecond - intoSecond + kPastTheSecond;
    timers_.SetTimer(kTimerCallClock, static_cast<int>(wait.count()));
}

void CMainWindow::OnMinutesShownEnd() {
    minutesShown = false;
    DrawNumberArea();
    timers_.KillTimer(kTimerMinutesShown);
}

CSkinButton* CMainWindow::KeyForChar(int ch) const {
    if (ch >= '0' && ch <= '9') return keys_[ch - '0'];
    if (ch == '*' || ch == '.') return keys_[kIdStar - kIdDigit0];
    if (ch == '#') return keys_[kIdHash - kIdDigit0];
    return nullptr;
}

void CMainWindow::keyPressEvent(QKeyEvent* e) {
    const int ch = CharOf(e);
    if (ch == 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (heldChar != 0) return;  // a key is still down
    heldChar = ch;
    if (ch == '\b') {
        if (!displayNumber.empty()) displayNumber.pop_back();
        DrawNumberArea();
    } else if (ch == '\r') {
        PlaceCall();
    } else if (ch == 0x1B) {
        HangUp(true);
    } else if (IsKeypadChar(ch)) {
        if (!e->isAutoRepeat() && displayNumber.size() <= kMaxDisplayNumber - 1)
            KeyForChar(ch)->LeftButtonDown(QPoint(0, 0));
    } else if (ch == '+') {
        if (displayNumber.empty()) displayNumber = "+";
        DrawNumberArea();
    }
}

void CMainWindow::keyReleaseEvent(QKeyEvent* e) {
    // The platform repeats a held key as release and press pairs; the key is still down.
    if (e->isAutoRepeat()) return;
    if (IsKeypadChar(heldChar)) KeyForChar(heldChar)->LeftButtonUp(QPoint(0, 0));
    heldChar = 0;
}

// The key-up of a held key goes to whichever window has the keyboard now: let the key go here.
void CMainWindow::focusOutEvent(QFocusEvent* e) {
    if (IsKeypadChar(heldChar)) KeyForChar(heldChar)->LeftButtonUp(QPoint(0, 0));
    heldChar = 0;
    QWidget::focusOutEvent(e);
}
