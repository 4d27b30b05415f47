#pragma once
// A key of the phone: shaped and painted by a two-face image (normal face above, pressed face
// below). It reports press and release to its owner separately, so a tap and a hold can be told
// apart; a press on the transparent part of the image falls through to the window behind.
#include <cstdint>
#include <memory>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "window/dib.h"
#include "window/skin_rect.h"

class MessageTarget;

class CSkinButton : public QWidget {
    Q_OBJECT
public:
    // A visible child of `parent` at `rect` with the control identifier and window text.
    CSkinButton(QWidget* parent, const SkinRect& rect, int commandId, const QString& text);
    ~CSkinButton() override;

    // Loads the faces from bitmap resource `bitmapId` and the cursor `cursorId` (0: none) and
    // shapes the key by the skin's colour key. Returns 1; a missing image leaves the key blank and
    // rectangular.
    int SetImage(int commandId, MessageTarget* owner, int bitmapId, int cursorId, int reserved = 0);
    // The same with an image in hand.
    int SetImage(int commandId, MessageTarget* owner, QImage faces, int cursorId);

    // The left button going down and up at `pos` (client coordinates), from the mouse or sent by
    // the owner for a keyboard key.
    void LeftButtonDown(QPoint pos);
    void LeftButtonUp(QPoint pos);

    int CommandId() const { return commandId_; }
    bool IsShownPressed() const { return down_ && pointerOver_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void ApplyImage(int cursorId);
    void Notify(uint16_t code);
    bool Hits(QPoint pos) const;

    std::unique_ptr<CDib> image_;
    int width_ = 0;
    int halfHeight_ = 0;
    bool pressLatched_ = false;
    int commandId_ = 0;
    QRect clientRect_;
    MessageTarget* owner_ = nullptr;

    bool down_ = false;         // the button holds the mouse (captured)
    bool pointerOver_ = false;  // ... and the pointer is over it: the pressed face shows
};
