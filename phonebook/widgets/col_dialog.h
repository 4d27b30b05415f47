#pragma once
// A dialog painted in a configurable background colour: black labels on it, edits black on white.
#include <cstdint>

#include <QDialog>

class CColDialog : public QDialog {
    Q_OBJECT
public:
    CColDialog(uint32_t backgroundColour, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    uint32_t backgroundColour() const { return backgroundColour_; }
    void SetBackgroundColour(uint32_t colour);

private:
    uint32_t backgroundColour_;
};
