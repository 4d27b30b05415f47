/*
 * Samples the engine's recording peak on a timer and paints it as a coloured bar. Start begins the
 * capture and the timer, timerEvent stores the latest peak and asks for a repaint, and paintEvent
 * draws from the geometry LayOut computes. rtc_ doubles as the running flag: it is set after the
 * capture has started and cleared by Stop.
 */
#include "settings_ui/level_meter.h"

#include <algorithm>

#include <QPainter>
#include <QTimerEvent>

#include "call/rtc_engine.h"
#include "core/window_messages.h"
#include "window/window_message.h"

CLevelMeter::CLevelMeter(MessageTarget* owner, QWidget* parent) : QFrame(parent), owner_(owner)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

void CLevelMeter::Start(RtcEngine* rtc, int device)
{
    Stop();
    if (!rtc || device < 0 || device >= static_cast<int>(rtc->Devices(RtcEngine::kMicrophone).size())) return;
    if (rtc->StartLevelCapture(device) < 0) return;
    // The engine is kept only once capture has begun, so a failed start leaves the meter stopped
    // and Stop has no capture to end.
    rtc_ = rtc;
    timers_.SetTimer(kTimerId, kPeriodMs);
}

void CLevelMeter::Stop()
{
    timers_.KillTimer(kTimerId);
    if (rtc_) rtc_->StopLevelCapture();
    rtc_ = nullptr;
    peak_ = 0;
    update();
}

QRect CLevelMeter::MeterRect() const { return rect().adjusted(1, 1, -1, -1); }

CLevelMeter::Layout CLevelMeter::LayOut(const QRect& meter, int peak)
{
    Layout l;
    l.meter = meter;
    const int left = meter.left(), width = meter.width();
    l.halfMark = left + width / 2;
    l.threeQuarterMark = left + (3 * width) / 4;
    // A peak of 15000 in a meter 160 wide gives 15000 * 160 / 30000, a bar of 80 pixels.
    l.barRight = left + std::clamp(peak, 0, kFullScale) * width / kFullScale;
    // Each division is one sixteenth further, added up in floating point and truncated.
    const double step = width * 0.0625;
    double x = left;
    for (int& division : l.divisions) {
        x += step;
        // At width 100 the step is 6.25, so the first lines fall 6, 12 and 18 pixels from the left
        // edge.
        division = static_cast<int>(x);
    }
    return l;
}

void CLevelMeter::timerEvent(QTimerEvent* e)
{
    if (timers_.Identify(e) != kTimerId || !rtc_) return QFrame::timerEvent(e);
    int peak = rtc_->LevelCapturePeak();
    if (peak > kFullScale) peak = kFullScale;
    peak_ = peak;
    update();
    // The owner may stop the meter in its answer.
    if (peak > kTooLoud && owner_) owner_->SendMessage(WM_MIC_TOO_LOUD);
}

void CLevelMeter::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const Layout l = LayOut(MeterRect(), peak_);
    const QRect& m = l.meter;
    p.fillRect(m, Qt::white);
    auto band = [&](int from, int to, const QColor& colour) {
        // Cuts the band at the bar's end: at width 160 a peak of 18000 ends at 96, giving green to
        // 80, yellow to 96 and no red.
        to = std::min(to, l.barRight);
        if (to > from) p.fillRect(QRect(from, m.top(), to - from, m.height()), colour);
    };
    band(m.left(), l.halfMark, QColor(0, 255, 0));
    band(l.halfMark, l.threeQuarterMark, QColor(255, 255, 0));
    band(l.threeQuarterMark, m.left() + m.width(), QColor(255, 0, 0));
    p.setPen(Qt::black);
    for (int x : l.divisions) p.drawLine(x, m.top(), x, m.bottom());
}
