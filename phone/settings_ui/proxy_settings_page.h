#pragma once
// "HTTP Proxy Server" (dialog 336): no proxy, the desktop's proxy settings, or a proxy given here
// with its ports and credentials. Applying writes section Network\Proxy (the password protected);
// the main window takes the six members when the sheet has closed, whatever closed it.
#include <string>

#include "settings_ui/property_page.h"

class QLineEdit;
class QRadioButton;

class CProxySettings : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kIdNoProxy = 1037, kIdSystemProxy = 1038, kIdManualProxy = 1039;
    static constexpr int kIdAddress = 118, kIdUser = 1003, kIdPassword = 1004, kIdHttpPort = 1000, kIdHttpsPort = 1001;
    static constexpr int32_t kMinPort = 1, kMaxPort = 65535;

    CProxySettings();

    int32_t mode = 1;  // 0 none, 1 the desktop's settings, 2 the proxy below
    std::string address;
    std::string user;
    std::string password;
    int32_t httpPort = 80;
    int32_t httpsPort = 80;

    QRadioButton* ModeButton(int mode) const;
    QLineEdit* AddressEdit() const { return address_; }
    QLineEdit* UserEdit() const { return user_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QLineEdit* HttpPortEdit() const { return httpPort_; }
    QLineEdit* HttpsPortEdit() const { return httpsPort_; }

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    void EnableManualFields();
    bool ReadControls();

    QRadioButton* modes_[3] = {};
    QLineEdit* address_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* httpPort_ = nullptr;
    QLineEdit* httpsPort_ = nullptr;
};
