#include "window/required_label.h"

#include <QPalette>

CRequiredLabel::CRequiredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Red text on the button-face colour, read once.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    setAutoFillBackground(true);
}
