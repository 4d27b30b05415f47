#pragma once
// A volume slider drawn in the skin's colours: the skin's own pixels behind it, a sunken green
// channel and a raised green thumb, no tick marks. Range 0 to 65535.
#include <QAbstractSlider>

#include "window/skin_rect.h"

class CDib;

class CVolumeSlider : public QAbstractSlider {
    Q_OBJECT
public:
    // `skinArea` is the part of `skin` the slider covers.
    CVolumeSlider(QWidget* parent, int controlId, const SkinRect& rect, const CDib* skin);

    int ControlId() const { return controlId_; }
    QRect ChannelRect() const;
    QRect ThumbRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int ValueAt(int x) const;

    int controlId_;
    SkinRect skinArea_;
    const CDib* skin_;
    int grabOffset_ = 0;
};
