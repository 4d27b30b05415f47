#include "window/skin_dialog.h"

#include <QPainter>

CSkinDialog::CSkinDialog(QWidget* parent) : QDialog(parent) {}

bool CSkinDialog::SetBackground(int bitmapId) {
    background_.Load(bitmapId);
    update();
    return background_.IsLoaded();
}

bool CSkinDialog::SetBackground(QImage image) {
    background_.Attach(std::move(image));
    update();
    return background_.IsLoaded();
}

void CSkinDialog::paintEvent(QPaintEvent* e) {
    if (!background_.IsLoaded()) {
        QDialog::paintEvent(e);
        return;
    }
    QPainter painter(this);
    const QSize s = background_.GetSize();
    const SkinRect src{0, 0, s.width(), s.height()};
    const SkinRect dest{0, 0, width(), height()};
    background_.Draw(painter, &dest, &src);
}
