#pragma once
// The number popup's list: when empty it paints its message and shrinks its window to 30 pixels;
// a press outside its client area closes the popup.
#include <QTreeWidget>

class CEListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CEListCtrl(QWidget* parent = nullptr);
    void SetEmptyText(const QString& text) { emptyText_ = text; }

signals:
    void pressedOutside();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString emptyText_;
};
