#pragma once
// The picture on the left of the wizard and option pages and in the about box, stretched to the
// control.
#include <QWidget>

#include "window/dib.h"

class CPicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit CPicturePanel(QWidget* parent = nullptr);

    // Loads the bitmap and resizes the panel to it, keeping its position; false when it cannot
    // be loaded.
    bool SetImage(int bitmapId);
    bool SetImage(QImage image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool Adopt();
    CDib image_;
};
