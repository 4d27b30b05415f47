// The three painted text areas of the phone: number, status line and balance line.
#include <QFontMetrics>
#include <QPainter>

#include "core/start_parameters.h"
#include "resources/string_table.h"
#include "window/main_window.h"
#include "window/phone_tool_tip.h"
#include "integration/access_interface.h"

namespace {

// Drawing is split in two: the Draw methods only mark an area for repainting and keep its tool tip
// in step, while the Paint methods put back the skin and draw the text over it. The text is worked
// out from the window's fields at paint time, so code that changes such a field must call the
// matching Draw method for the change to show.
const QColor kTextColour(60, 60, 60);
constexpr uint32_t kStringStatusFirst = 3000;
constexpr uint32_t kStringCallPending = 3018;    // "Call ?"
constexpr uint32_t kStringSearching = 3019;      // "Searching..."
constexpr uint32_t kStringDisconnected = 3009;
constexpr uint32_t kStringMute = 3020;
constexpr uint32_t kStringMinutesFirst = 3021;   // "%" (the minutes)
constexpr uint32_t kStringMinutesSecond = 3022;  // "Minutes Remaining"
constexpr uint32_t kStringBalanceTip = 4020;
constexpr uint32_t kStringMaximumDurationTip = 4027;

// Text whose top edge is at y, centred on x.
void DrawCentredFromTop(QPainter& p, int x, int y, const std::string& text) {
    const QFontMetrics fm(p.font());
    const QString t = QString::fromStdString(text);
    // drawText wants the left end of the baseline: a text 40 wide centred on 100 starts at 80, and
    // the ascent moves it down from its top edge.
    p.drawText(QPoint(x - fm.horizontalAdvance(t) / 2, y + fm.ascent()), t);
}

}  // namespace

std::string CMainWindow::DurationText(std::chrono::seconds d) {
    const long long s = d.count();
    char text[32];  // room for any count of hours, so nothing is cut
    // Hours are not wrapped into days: 3725 seconds give 01:02:05 and 360000 give 100:00:00.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string CMainWindow::StatusText() const {
    // The order sets the priority: a running call clock hides everything else, even a lost
    // registration, and a pending automatic call hides the mute text.
    if (settings.displayTimer && callTimerRunning) return DurationText(callDuration);
    if (registrationState == 2) {
        if (StartParams().autoCall) return LoadString(kStringCallPending);
        if (muted) return LoadString(kStringMute);
        // The status strings follow one another, so statusIndex 4 loads string 3004.
        return LoadString(kStringStatusFirst + statusIndex);
    }
    return LoadString(searching ? kStringSearching : kStringDisconnected);
}

std::string CMainWindow::BalanceText() const {
    // An empty result means that there is no balance to show; the tip and the painting both go by
    // it.
    return settings.displayBalance && registrationState == 2 && !inCall ? balanceText : std::string();
}

// Lines are cut from the end of the number, so the short one is at the top: 12 characters give 2
// above 10, and 25 give 11 above 14. lineCount is the number of rows the area is divided into,
// which can be more than the lines filled.
CMainWindow::NumberLayout CMainWindow::LayOutNumber() const {
    NumberLayout layout;
    const bool large = displayNumber.size() <= 20;
    const size_t perLine = large ? 10 : 14;
    layout.lineCount = large ? 2 : 3;
    layout.fontPixelSize = large ? fontLarge_.pixelSize() : fontMedium_.pixelSize();
    std::string rest = displayNumber;
    for (int i = 0; !rest.empty() && i < layout.lineCount; ++i) {
        const size_t take = std::min(perLine, rest.size());
        layout.lines.insert(layout.lines.begin(), rest.substr(rest.size() - take));
        rest.resize(rest.size() - take);
    }
    return layout;
}

void CMainWindow::DrawNumberArea() {
    if (!displayNumber.empty() && !inCall) TellHandset(6, 1);
    // While the minutes are shown, a changed number is not reported. lastShownNumber stays as it
    // is, so the first draw after the minutes end reports the change.
    if (minutesShown) {
        toolTip_->UpdateRectToolText(this, kToolNumber, LoadString(kStringMaximumDurationTip));
        update(kNumberArea.ToQRect());
        return;
    }
    update(kNumberArea.ToQRect());
    if (displayNumber != lastShownNumber) {
        lastShownNumber = displayNumber;
        if (access_) access_->NumberChanged();
    }
}

void CMainWindow::DrawStatusLine() { update(kStatusLine.ToQRect()); }

void CMainWindow::DrawBalanceLine() {
    const std::string text = BalanceText();
    toolTip_->UpdateRectToolText(this, kToolBalance, text.empty() ? std::string() : LoadString(kStringBalanceTip));
    update(kBalanceLine.ToQRect());
}

void CMainWindow::PaintNumberArea(QPainter& p) {
    RestoreSkin(p, kNumberArea);
    const NumberLayout layout = LayOutNumber();
    QFont font = layout.lineCount == 2 ? fontLarge_ : fontMedium_;
    // A face wider than the one the display was made for is narrowed to keep full lines inside.
    int widest = 0;
    for (const std::string& line : layout.lines)
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(QString::fromStdString(line)));
    // The stretch is a percentage taken from the widest line: 200 pixels in an area of 150 give
    // 75. All lines share it.
    if (widest > kNumberArea.Width()) font.setStretch(100 * kNumberArea.Width() / widest);
    p.setFont(font);
    p.setPen(kTextColour);
    // Measured anew, because the stretch has changed the widths.
    const QFontMetrics fm(p.font());
    // Divided by the rows of the layout and not by the lines filled, so a short number keeps to
    // the bottom row.
    const int lineHeight = kNumberArea.Height() / layout.lineCount;
    const int count = static_cast<int>(layout.lines.size());
    // Bottom line first: each line's bottom-right corner sits one line height above the last.
    for (int i = 0; i < count; ++i) {
        const QString line = QString::fromStdString(layout.lines[count - 1 - i]);
        const int bottom = kNumberArea.bottom - i * lineHeight;
        p.drawText(QPoint(kNumberArea.right - fm.horizontalAdvance(line), bottom - fm.descent()), line);
    }
}

void CMainWindow::PaintMinutesRemaining(QPainter& p) {
    RestoreSkin(p, kNumberArea);
    p.setPen(kTextColour);
    const int x = (kNumberArea.left + kNumberArea.right) / 2;
    const uint32_t ids[2] = {kStringMinutesFirst, kStringMinutesSecond};
    for (int i = 0; i < 2; ++i) {
        std::string line = LoadString(ids[i]);
        // The font is chosen before the replacement, since afterwards the line holds the minutes
        // and no longer equals "%".
        p.setFont(line == "%" ? fontLarge_ : fontSmall_);
        line = ReplaceFirstPercent(line, minutesText);
        DrawCentredFromTop(p, x, kNumberArea.top + i * kNumberArea.Height() / 2, line);
    }
}

void CMainWindow::PaintStatusLine(QPainter& p) {
    RestoreSkin(p, kStatusLine);
    p.setFont(fontStatus_);
    p.setPen(kTextColour);
    DrawCentredFromTop(p, (kStatusLine.left + kStatusLine.right) / 2, kStatusLine.top - 1, StatusText());
}

void CMainWindow::PaintBalanceLine(QPainter& p) {
    RestoreSkin(p, kBalanceLine);
    const std::string text = BalanceText();
    // The skin is already restored here, so a balance that no longer applies is wiped out.
    if (text.empty()) return;
    p.save();
    // The text starts two pixels above the area and may be wider than it; the clip keeps it
    // inside, and save and restore give the painter back without the clip.
    p.setClipRect(kBalanceLine.ToQRect());
    p.setFont(fontStatus_);
    p.setPen(kTextColour);
    DrawCentredFromTop(p, (kBalanceLine.left + kBalanceLine.right) / 2, kBalanceLine.top - 2, text);
    p.restore();
}
