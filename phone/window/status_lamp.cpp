/*
 * Shows one cell of a sprite sheet and can blink between its two columns. SetState picks the cell
 * and starts or stops the timer; each tick flips the phase and repaints.
 */
#include "window/status_lamp.h"

#include <QPainter>
#include <QTimerEvent>

#include "resources/resource_paths.h"

CStatusLamp::CStatusLamp(QWidget* parent) : QWidget(parent) {
    sheet_.Load(PhoneResource::kLampSheet);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CStatusLamp::CStatusLamp(QWidget* parent, QImage sheet) : QWidget(parent) {
    sheet_.Attach(std::move(sheet));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStatusLamp::SetState(int state, int phase, int phase0Ms, int phase1Ms) {
    state_ = state;
    phase_ = phase;
    phase0Ms_ = phase0Ms;
    phase1Ms_ = phase1Ms;
    blink_.stop();
    if (phase0Ms_ != 0) blink_.start(phase0Ms_, Qt::PreciseTimer, this);
    repaint();
}

void CStatusLamp::timerEvent(QTimerEvent* e) {
    if (e->timerId() != blink_.timerId()) {
        QWidget::timerEvent(e);
        return;
    }
    phase_ = 1 - phase_;
    repaint();
    // Restarted at each tick because the phases may differ in length: with 800 and 200, column 0
    // stays 800 ms and column 1 200 ms.
    blink_.start(phase_ == 0 ? phase0Ms_ : phase1Ms_, Qt::PreciseTimer, this);
}

void CStatusLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    // For a 16 by 16 lamp, state 2 and phase 1 give the source from (16, 32) to (32, 48).
    const SkinRect src{phase_ * w, state_ * h, phase_ * w + w, state_ * h + h};
    const SkinRect dest{0, 0, w, h};
    sheet_.Draw(painter, &dest, &src);
}
