#pragma once
// Tooltips for a dialog's controls, shown also while the dialog's window is not active.
#include <string>

class QWidget;

class CSToolTipControl {
public:
    explicit CSToolTipControl(QWidget* owner);
    void AddTool(QWidget* control, const std::string& text);
};
