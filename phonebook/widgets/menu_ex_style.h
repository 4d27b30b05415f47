#pragma once
// Draws and measures the items of CMenuEx menus: image column, highlight, check marks, radio
// bullets and embossed disabled texts.
#include <QProxyStyle>

class MenuExStyle : public QProxyStyle {
    Q_OBJECT
public:
    static MenuExStyle* Instance();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

private:
    MenuExStyle();
};
