// The service's web pages in the user's browser, opened through the desktop (never a shell):
// the account page and the customer-service page signed with the account token, the help page,
// the web server itself and the product's home page.
#include <QDesktopServices>
#include <QUrl>

#include "core/service_settings.h"
#include "service/service_client.h"
#include "service/web_links.h"
#include "window/main_window.h"

namespace {

// A page that cannot be opened is not reported.
void OpenInBrowser(const std::string& address)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

// The page of the web server in use; nothing before a server is known.
template <typename MakeAddress>
void OpenServicePage(ServiceClient* service, MakeAddress makeAddress)
{
    if (!service) return;
    const CurrentServer server = service->state.current.Get();
    if (!server.host.empty()) OpenInBrowser(makeAddress(server, service->state));
}

}  // namespace

// libcurl keeps no offline state, so nothing has to be forced online before the account page.
void CMainWindow::OpenAccountPage()
{
    OpenServicePage(service_.get(), [](const CurrentServer& server, const ServiceState& state) {
        return AccountPageAddress(server, state.accountToken.Get(), state.versionString);
    });
}

void CMainWindow::OpenHelpPage()
{
    OpenServicePage(service_.get(), [](const CurrentServer& server, const ServiceState& state) {
        return HelpPageAddress(server, state.versionString);
    });
}

void CMainWindow::OpenCustomerServicePage()
{
    OpenServicePage(service_.get(), [](const CurrentServer& server, const ServiceState& state) {
        return CustomerServicePageAddress(server, state.accountToken.Get(), state.versionString);
    });
}

void CMainWindow::OpenWebServer()
{
    OpenServicePage(service_.get(), [](const CurrentServer& server, const ServiceState&) {
        return WebServerAddress(server);
    });
}

void CMainWindow::OpenHomePage() { OpenInBrowser(HomePageAddress(ServiceSettings::HomePage())); }
