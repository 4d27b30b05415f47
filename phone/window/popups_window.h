#pragma once
// The pop-up window: a frame titled "Pelmora Messaging" whose client is an HTML view of the
// pop-up's page, fetched by the service client. Links open in the desktop's browser (http and
// https only). Closing it tells its owner through the closed callback.
#include <functional>
#include <string>

#include <QWidget>

class QTextBrowser;
class ServiceClient;

class CPopups : public QWidget {
    Q_OBJECT
public:
    CPopups(QWidget* owner, ServiceClient& service, const std::string& address, std::function<void()> closed);

    // Centres it over the owner with a page area of cx x cy (at most the screen less 20 pixels).
    void Place(int cx, int cy);
    QTextBrowser* Browser() const { return browser_; }
    bool PageLoaded() const { return loaded_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QTextBrowser* browser_ = nullptr;
    std::function<void()> closed_;
    bool loaded_ = false;
};
