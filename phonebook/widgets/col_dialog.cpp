/*
 * Gives a dialog its own palette, with the window colour taken from a 0x00BBGGRR value and fixed
 * black and white for texts and fields.
 */
#include "widgets/col_dialog.h"

#include "widgets/images.h"

CColDialog::CColDialog(uint32_t backgroundColour, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), backgroundColour_(backgroundColour) {
    SetBackgroundColour(backgroundColour);
}

void CColDialog::SetBackgroundColour(uint32_t colour) {
    backgroundColour_ = colour;
    // Starts from the current palette, so roles not set here keep their colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, pbook::FromColorRef(colour));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
}
