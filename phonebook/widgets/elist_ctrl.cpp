/*
 * Paints a centred message in place of the rows while the list has no items, and turns presses
 * outside the viewport into a signal.
 */
#include "widgets/elist_ctrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kEmptyHeight = 30;
}

CEListCtrl::CEListCtrl(QWidget* parent) : QTreeWidget(parent) {}

void CEListCtrl::paintEvent(QPaintEvent* event) {
    if (topLevelItemCount() > 0) return QTreeWidget::paintEvent(event);
    header()->setEnabled(false);
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    // The height test keeps repeated paints from resizing the window again once it has shrunk.
    if (QWidget* window = this->window(); window->height() != kEmptyHeight) window->resize(window->width(), kEmptyHeight);
}

void CEListCtrl::mousePressEvent(QMouseEvent* event) {
    if (!viewport()->rect().contains(viewport()->mapFrom(this, event->position().toPoint()))) {
        emit pressedOutside();
        // Returns before the base class sees the press, so selection stays as it was.
        return;
    }
    QTreeWidget::mousePressEvent(event);
}
