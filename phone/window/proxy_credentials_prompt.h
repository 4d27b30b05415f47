#pragma once
// The prompt shown when a proxy demands credentials (status 407): a small dialog of the phone's
// own asking for user name and password, shown on the window thread while the requesting worker
// waits for the answer.
#include <optional>

#include <QDialog>

#include "service/service_request.h"

class QLineEdit;

class CProxyCredentialsDialog : public QDialog {
    Q_OBJECT
public:
    CProxyCredentialsDialog(QWidget* parent, const std::string& proxyName);
    ProxyCredentials Credentials() const;
    QLineEdit* UserEdit() const { return user_; }
    QLineEdit* PasswordEdit() const { return password_; }

private:
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
};

// Makes every request of the process ask through a CProxyCredentialsDialog over window.
void InstallProxyCredentialsPrompt(QWidget* window);
// Answers every prompt still waiting with "cancelled" and refuses new ones until re-installed
// (the window is closing).
void CancelProxyCredentialsPrompts();
