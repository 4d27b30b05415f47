/*
 * Takes a picture by resource id or as an image, sizes the widget to it and paints it stretched
 * over the widget's current size. Both SetImage overloads end in Adopt, which leaves the geometry
 * alone when nothing is loaded.
 */
#include "window/picture_panel.h"

#include <QPainter>

CPicturePanel::CPicturePanel(QWidget* parent) : QWidget(parent) {}

bool CPicturePanel::SetImage(int bitmapId) {
    image_.Load(bitmapId);
    return Adopt();
}

bool CPicturePanel::SetImage(QImage image) {
    image_.Attach(std::move(image));
    return Adopt();
}

bool CPicturePanel::Adopt() {
    if (!image_.IsLoaded()) return false;
    resize(image_.GetSize());
    // Keeps a layout from squeezing the panel below the picture's size.
    setMinimumSize(image_.GetSize());
    updateGeometry();
    update();
    return true;
}

QSize CPicturePanel::sizeHint() const { return image_.IsLoaded() ? image_.GetSize() : QWidget::sizeHint(); }

void CPicturePanel::paintEvent(QPaintEvent*) {
    if (!image_.IsLoaded()) return;
    QPainter painter(this);
    const QSize s = image_.GetSize();
    const SkinRect src{0, 0, s.width(), s.height()};
    const SkinRect dest{0, 0, width(), height()};
    image_.Draw(painter, &dest, &src);
}
