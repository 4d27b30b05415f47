#pragma once
// "About PhoneBook": the icon, the version and two lines about the program.
#include "widgets/col_dialog.h"

class CAboutDlg : public CColDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(uint32_t backgroundColour, QWidget* parent = nullptr);
};
