#pragma once
// The log-on dialog (resource 208) on the skin's log-on picture: account number, PIN, "Save
// Account Number", "Log On", "Close", the "Settings" icon button, the "VPN" box and "?". Log On
// checks and cleans the values before the dialog ends; Close takes them unchecked.
#include <cstdint>
#include <optional>
#include <string>

#include <QFont>
#include <QPoint>

#include "window/skin_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class CPhoneToolTip;

// The account fields of the phone's settings the dialog edits.
struct LogOnAccount {
    std::string& accountNumber;
    std::string& pin;
    bool& saveAccount;
};

struct LogOnDialogOptions {
    bool showSaveAccount = false;
    bool lockAccount = false;  // a public terminal's own account: shown, not changeable
    bool showSettings = true;
    bool showHelp = true;
    bool tunnelOffered = false;
    bool tunnelChecked = false;  // in and out
    bool lockTunnel = false;
};

class CLogOnDialog : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kIdAccount = 118, kIdPin = 1000, kIdSaveAccount = 1045, kIdSettings = 1054;
    static constexpr int kIdTunnel = 1053, kIdHelp = 57670, kIdAccountLabel = 1024, kIdPinLabel = 1025;
    enum Result { kLogOn = 1, kClose = 2 };

    // settingsTarget receives WM_PHONE_OPEN_OPTIONS from "Settings"; helpTarget the command 57670
    // of "?" (both the main window).
    CLogOnDialog(QWidget* parent, LogOnAccount account, LogOnDialogOptions& options);

    QLineEdit* AccountEdit() const { return accountEdit_; }
    QLineEdit* PinEdit() const { return pinEdit_; }
    QCheckBox* SaveAccountBox() const { return saveBox_; }
    QCheckBox* TunnelBox() const { return tunnelBox_; }
    QPushButton* LogOnButton() const { return logOnButton_; }
    QPushButton* CloseButton() const { return closeButton_; }
    QPushButton* SettingsButton() const { return settingsButton_; }
    QPushButton* HelpButton() const { return helpButton_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void reject() override;  // Escape counts as Close
    void showEvent(QShowEvent* e) override;

private:
    void OnLogOn();
    void OnClose();
    void ControlsToData();
    void DataToControls();
    void Refuse(uint32_t stringId, QLineEdit* field);

    LogOnAccount account_;
    LogOnDialogOptions& options_;
    QFont labelFont_;
    CPhoneToolTip* toolTip_ = nullptr;
    QLineEdit* accountEdit_ = nullptr;
    QLineEdit* pinEdit_ = nullptr;
    QCheckBox* saveBox_ = nullptr;
    QCheckBox* tunnelBox_ = nullptr;
    QPushButton* logOnButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    std::optional<QPoint> dragOffset_;
};

// The account number and PIN as Log On accepts them: the PIN in upper case, both without
// surrounding white space. 0 when they pass, else the string number of the message to show
// (6602 account too short, 6601 PIN too short, 6603 characters other than digits, or other than
// digits and capitals in the PIN).
uint32_t CheckLogOnValues(std::string& accountNumber, std::string& pin);
