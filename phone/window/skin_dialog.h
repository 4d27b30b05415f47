#pragma once
// A dialog painted with a background picture stretched to its client area; labels and buttons
// show the picture through, sliders keep their own background.
#include <QDialog>

#include "window/dib.h"

class CSkinDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSkinDialog(QWidget* parent = nullptr);

    bool SetBackground(int bitmapId);
    bool SetBackground(QImage image);
    bool HasBackground() const { return background_.IsLoaded(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    CDib background_;
};
