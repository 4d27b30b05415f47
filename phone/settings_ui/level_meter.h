#pragma once
// CLevelMeter: the microphone page's level meter. While it runs, the engine records the chosen
// microphone (16-bit mono, 11025 per second, 1024-sample blocks, on a thread of the engine's) and
// every 200 ms the meter shows the loudest sample of the last block as a bar: green up to half
// the width, yellow to three quarters, red beyond, under 15 division lines. A peak above 25000
// tells the owner (WM_MIC_TOO_LOUD), which lowers the volume.
#include <array>
#include <functional>

#include <QFrame>
#include <QRect>

#include "window/window_timers.h"

class MessageTarget;
class RtcEngine;

class CLevelMeter : public QFrame {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 11025;
    static constexpr int kSampleCount = 1024;
    static constexpr int kTimerId = 1;
    static constexpr int kPeriodMs = 200;
    static constexpr int kFullScale = 30000;
    static constexpr int kTooLoud = 25000;

    // owner receives WM_MIC_TOO_LOUD.
    CLevelMeter(MessageTarget* owner, QWidget* parent = nullptr);
    ~CLevelMeter() override { Stop(); }

    // Records device number `device` of the engine's microphones; a device that is not there or
    // cannot record leaves the meter empty.
    void Start(RtcEngine* rtc, int device);
    void Stop();
    bool Running() const { return rtc_ != nullptr; }
    int Peak() const { return peak_; }

    // Where the parts of the meter go for a peak, inside `meter` (the frame's inside).
    struct Layout {
        QRect meter;
        int halfMark = 0;
        int threeQuarterMark = 0;
        int barRight = 0;  // the bar covers [meter.left(), barRight)
        std::array<int, 15> divisions{};
    };
    static Layout LayOut(const QRect& meter, int peak);

protected:
    void timerEvent(QTimerEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QRect MeterRect() const;

    MessageTarget* owner_;
    RtcEngine* rtc_ = nullptr;  // while recording
    int peak_ = 0;
    WindowTimers timers_{this};
};
