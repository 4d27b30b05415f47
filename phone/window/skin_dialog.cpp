/*
 * Paints a background picture, set by resource id or as an image, stretched over the whole dialog;
 * without one, painting is left to QDialog. Sliders get a filled background as they are polished,
 * so the picture has to be set before that happens.
 */
#include "window/skin_dialog.h"

#include <QAbstractSlider>
#include <QChildEvent>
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

// Labels and check boxes show the picture through by themselves; sliders keep the dialog's colour.
bool CSkinDialog::event(QEvent* e) {
    // ChildPolished rather than ChildAdded, because a child being added is not fully constructed
    // and the cast would not recognise a slider yet.
    if (e->type() == QEvent::ChildPolished && background_.IsLoaded()) {
        if (auto* slider = qobject_cast<QAbstractSlider*>(static_cast<QChildEvent*>(e)->child()))
            slider->setAutoFillBackground(true);
    }
    return QDialog::event(e);
}
