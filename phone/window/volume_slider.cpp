/*
 * Draws a horizontal slider on top of the skin and turns left-button drags into slider positions.
 * ThumbRect and ValueAt map between value and pixels over the same span, the widget's width less
 * the thumb's, so the painted thumb and the mouse agree. A press records in grabOffset_ where the
 * thumb was grabbed and marks the slider down; moves and the release act only while that mark is
 * set.
 */
#include "window/volume_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "window/dib.h"

namespace {
constexpr int kThumbWidth = 10;
// This comes to 7 pixels, so a thumb at the left end, covering pixels 0 to 9, hides the channel's
// start.
constexpr int kChannelInset = kThumbWidth / 2 + 2;
constexpr int kChannelHeight = 4;

const QColor kThumb(79, 145, 88);
const QColor kChannel(60, 110, 68);
const QColor kLight(138, 191, 147);
const QColor kDark(43, 79, 48);

void Frame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
}  // namespace

CVolumeSlider::CVolumeSlider(QWidget* parent, int controlId, const SkinRect& rect, const CDib* skin)
    : QAbstractSlider(parent), controlId_(controlId), skinArea_(rect), skin_(skin) {
    setOrientation(Qt::Horizontal);
    setRange(0, 65535);
    setSingleStep(2047);
    setPageStep(8192);
    setFocusPolicy(Qt::NoFocus);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget itself,
    // with the window colour if the skin cannot be drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(rect.ToQRect());
    show();
}

QRect CVolumeSlider::ChannelRect() const {
    return QRect(kChannelInset, (height() - kChannelHeight) / 2, width() - 2 * kChannelInset, kChannelHeight);
}

QRect CVolumeSlider::ThumbRect() const {
    const int span = width() - kThumbWidth;
    const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), sliderPosition(), span);
    return QRect(x, 2, kThumbWidth, height() - 4);
}

// A position below 0 or past the span gives the minimum or maximum, so a drag may run beyond the
// widget's ends.
int CVolumeSlider::ValueAt(int x) const {
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x, width() - kThumbWidth);
}

void CVolumeSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const SkinRect dest{0, 0, width(), height()};
    if (!skin_ || !skin_->Draw(p, &dest, &skinArea_)) p.fillRect(rect(), palette().window());

    const QRect channel = ChannelRect();
    p.fillRect(channel, kChannel);
    Frame(p, channel, kDark, kLight);  // sunken

    const QRect thumb = ThumbRect();
    p.fillRect(thumb, kThumb);
    Frame(p, thumb, kLight, kDark);  // raised
}

void CVolumeSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int x = e->position().toPoint().x();
    const QRect thumb = ThumbRect();
    // Grabbing the thumb keeps its offset; a press beside it moves the thumb under the pointer.
    grabOffset_ = thumb.contains(e->position().toPoint()) ? x - thumb.left() : kThumbWidth / 2;
    // Must come before the position is set: Qt emits sliderMoved only while the slider is down.
    setSliderDown(true);
    setSliderPosition(ValueAt(x - grabOffset_));
    update();
}

void CVolumeSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!isSliderDown()) return;
    setSliderPosition(ValueAt(e->position().toPoint().x() - grabOffset_));
    update();
}

void CVolumeSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isSliderDown()) return;
    setSliderDown(false);
    update();
}
