#include "window/skin_button.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "resources/resource_paths.h"
#include "window/window_message.h"
#include "core/window_messages.h"

CSkinButton::CSkinButton(QWidget* parent, const SkinRect& rect, int commandId, const QString& text)
    : QWidget(parent), commandId_(commandId), clientRect_(0, 0, rect.Width(), rect.Height()) {
    setGeometry(rect.ToQRect());
    setAccessibleName(text);
    setObjectName(text);
    // The owner keeps the keyboard; keys only report to it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    show();
}

CSkinButton::~CSkinButton() = default;

int CSkinButton::SetImage(int commandId, MessageTarget* owner, int bitmapId, int cursorId, int) {
    commandId_ = commandId;
    owner_ = owner;
    image_ = std::make_unique<CDib>();
    image_->Load(bitmapId);
    ApplyImage(cursorId);
    return 1;
}

int CSkinButton::SetImage(int commandId, MessageTarget* owner, QImage faces, int cursorId) {
    commandId_ = commandId;
    owner_ = owner;
    image_ = std::make_unique<CDib>();
    image_->Attach(std::move(faces));
    ApplyImage(cursorId);
    return 1;
}

void CSkinButton::ApplyImage(int cursorId) {
    width_ = image_->GetSize().width();
    halfHeight_ = image_->GetSize().height() / 2;
    if (cursorId != 0) {
        if (auto cursor = LoadCursorResource(cursorId)) setCursor(*cursor);
    }
    int w = 0, h = 0;
    // The region of the whole image, as the platform clips it to the window: Qt would otherwise
    // let the part below the key hide the siblings there.
    if (auto region = image_->CreateRegion(&w, &h)) setMask(region->intersected(clientRect_));
    update();
}

void CSkinButton::Notify(uint16_t code) {
    if (owner_) owner_->SendMessage(WM_COMMAND, MakeWParam(static_cast<uint16_t>(commandId_), code),
                                    reinterpret_cast<intptr_t>(this));
}

bool CSkinButton::Hits(QPoint pos) const { return clientRect_.contains(pos); }

void CSkinButton::LeftButtonDown(QPoint pos) {
    if (!pressLatched_) {
        pressLatched_ = true;
        Notify(BN_SKIN_PRESSED);
    }
    down_ = true;
    pointerOver_ = Hits(pos);
    update();
}

void CSkinButton::LeftButtonUp(QPoint pos) {
    const bool wasDown = down_;
    down_ = false;
    pressLatched_ = false;
    Notify(BN_SKIN_RELEASED);
    update();
    if (wasDown && Hits(pos)) Notify(BN_CLICKED);
}

void CSkinButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) LeftButtonDown(e->position().toPoint());
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) LeftButtonUp(e->position().toPoint());
}

// The second press of a double click arrives as this event instead of a press. It reports itself
// as such and does not hold the key down, so its release clicks nothing.
void CSkinButton::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && !down_) Notify(BN_DOUBLECLICKED);
}

void CSkinButton::mouseMoveEvent(QMouseEvent* e) {
    if (!down_) return;
    const bool over = Hits(e->position().toPoint());
    if (over != pointerOver_) {
        pointerOver_ = over;
        update();
    }
}

void CSkinButton::keyPressEvent(QKeyEvent* e) {
    if (parentWidget()) QCoreApplication::sendEvent(parentWidget(), e);
}

void CSkinButton::keyReleaseEvent(QKeyEvent* e) {
    if (parentWidget()) QCoreApplication::sendEvent(parentWidget(), e);
}

void CSkinButton::paintEvent(QPaintEvent*) {
    if (!image_ || !image_->IsLoaded()) return;
    QPainter painter(this);
    const int offset = IsShownPressed() ? halfHeight_ : 0;
    const SkinRect dest{0, 0, width_, halfHeight_};
    const SkinRect src{0, offset, width_, offset + halfHeight_};
    image_->Draw(painter, &dest, &src);
}
