/*
 * Multiplies each step by a factor that grows while an arrow or key is held. The first stepBy of a
 * hold starts the clock and a release ends the hold.
 */
#include "settings_ui/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>

CUpDown::CUpDown(QWidget* parent) : QSpinBox(parent)
{
    // Only the arrows: the page's own edits show what the position means.
    lineEdit()->hide();
    setFixedWidth(22);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

int CUpDown::Acceleration(std::chrono::milliseconds held)
{
    using namespace std::chrono_literals;
    if (held >= 7s) return 100;
    if (held >= 2s) return 10;
    return 1;
}

void CUpDown::stepBy(int steps)
{
    const auto now = std::chrono::steady_clock::now();
    if (!holding_) {
        holding_ = true;
        heldSince_ = now;
    }
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(now - heldSince_);
    // Page Up arrives as 10 steps, so after 2 seconds it moves 100.
    QSpinBox::stepBy(steps * Acceleration(held));
}

void CUpDown::mouseReleaseEvent(QMouseEvent* e)
{
    holding_ = false;
    QSpinBox::mouseReleaseEvent(e);
}

void CUpDown::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeat also sends releases; counting them would restart the clock and keep the factor
    // at 1.
    if (!e->isAutoRepeat()) holding_ = false;
    QSpinBox::keyReleaseEvent(e);
}
