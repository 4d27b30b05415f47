#pragma once
// Images the window tests draw for themselves: two-face keys and lamp sheets with known pixels.
#include <QImage>
#include <QPainter>

inline const QRgb kTestKey = qRgb(255, 0, 255);
inline const QRgb kTestNormalFace = qRgb(200, 200, 200);
inline const QRgb kTestPressedFace = qRgb(90, 90, 90);

// A key of w by 2h: normal face above, pressed face below, each with magenta corners of `corner`.
inline QImage TwoFaceKey(int w, int h, int corner = 4) {
    QImage image(w, 2 * h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w, h, kTestNormalFace);
    p.fillRect(0, h, w, h, kTestPressedFace);
    for (int face = 0; face < 2; ++face) {
        const int top = face * h;
        p.fillRect(0, top, corner, corner, kTestKey);
        p.fillRect(w - corner, top, corner, corner, kTestKey);
        p.fillRect(0, top + h - corner, corner, corner, kTestKey);
        p.fillRect(w - corner, top + h - corner, corner, corner, kTestKey);
    }
    return image;
}

// A sheet of 2 columns by `states` rows of w by h cells; cell (column, row) has colour
// (column * 100 + 50, row * 60 + 30, 7).
inline QImage LampSheet(int w, int h, int states) {
    QImage image(2 * w, states * h, QImage::Format_RGB32);
    QPainter p(&image);
    for (int row = 0; row < states; ++row)
        for (int col = 0; col < 2; ++col) p.fillRect(col * w, row * h, w, h, qRgb(col * 100 + 50, row * 60 + 30, 7));
    return image;
}
