#pragma once
// "Edit Speed Dial Entry": the number and comment of one entry.
#include <string>

#include "widgets/col_dialog.h"

class QLineEdit;

class CSpeedDialProps : public CColDialog {
    Q_OBJECT
public:
    CSpeedDialProps(const std::string& number, const std::string& comment, uint32_t backgroundColour,
                    QWidget* parent = nullptr);
    // The values accepted by the last OK, or those the dialog was opened with.
    const std::string& number() const { return number_; }
    const std::string& comment() const { return comment_; }

public slots:
    void accept() override;

private:
    std::string number_, comment_;
    QLineEdit* numberEdit_;
    QLineEdit* commentEdit_;
};
