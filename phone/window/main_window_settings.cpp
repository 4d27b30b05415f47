// The main window's side of the settings dialogs: the first-run configuration wizard at creation,
// the options sheet, and the messages their pages send (country chosen, dialing rules applied,
// preferences applied).
#include <QMessageBox>

#include "core/settings_store.h"
#include "numbers/dialing_codes.h"
#include "resources/string_table.h"
#include "service/service_client.h"
#include "settings_ui/advanced_page.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/dial_rules_page.h"
#include "settings_ui/intro_page.h"
#include "settings_ui/options_sheet.h"
#include "settings_ui/preferences_page.h"
#include "settings_ui/proxy_settings_page.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"
#include "window/skin_button.h"

namespace {

constexpr uint32_t kWizardCancelledText = 6001, kWizardCancelledCaption = 6000;

}  // namespace

bool CMainWindow::RunConfigurationWizard()
{
    // Codes left by the installation replace the country question. They are taken into the
    // working settings at once, so this first session dials with them too.
    const bool rulesInstalled = ApplyInstalledDialingRules();
    if (rulesInstalled) settings.LoadDialingCodes();
    CConfig wizard(QString::fromStdString(LoadString(CConfig::kConfigurationCaption)), true, !rulesInstalled, this);
    wizard.Intro()->values = {settings.country, settings.internationalPrefix, settings.nationalPrefix,
                              settings.countryCode};
    FillAudioPages(wizard);
    // The audio pages need the engine: its module loads while the wizard is open, from the
    // wizard's own event loop (posted, as at the first paint).
    if (!rtcLoadRequested_) {
        rtcLoadRequested_ = true;
        QMetaObject::invokeMethod(this, &CMainWindow::LoadRtc, Qt::QueuedConnection);
    }
    if (wizard.exec() != QDialog::Accepted) {
        QMessageBox::critical(nullptr, QString::fromStdString(LoadString(kWizardCancelledCaption)),
                              QString::fromStdString(LoadString(kWizardCancelledText)));
        return false;
    }
    SettingsStore::WriteInt("Configuration", "Install Wizard", 0);
    return true;
}

void CMainWindow::OpenOptionsSheet()
{
    ServiceClient* service = Service();
    if (!service || service->state.modalDialogOpen) return;
    service->state.modalDialogOpen = true;
    // Over the log-on dialog when its "Settings" button asked.
    COptions sheet(this, logOnDialog_ ? static_cast<QWidget*>(logOnDialog_.data()) : this);
    sheet.DialRules()->values = {settings.country, settings.internationalPrefix, settings.nationalPrefix,
                                 settings.countryCode};
    sheet.DialRules()->defaults = {settings.country, SettingsStore::GetString("Telephony\\Default", "International Code", ""),
                                   SettingsStore::GetString("Telephony\\Default", "National Code", ""),
                                   SettingsStore::GetString("Telephony\\Default", "Country Code", "")};
    CPreferences* preferences = sheet.Preferences();
    preferences->choices = {settings.rememberPin, settings.displayBalance, settings.displayAvTime,
                            settings.displayPopups, settings.cyberSave,   settings.accountInfo,
                            settings.userLogging, settings.serviceLinks};
    preferences->availableTimeAllowed = service->state.availableTimeAllowed;
    preferences->popupsAllowed = service->state.popupsAllowed;
    preferences->publicTerminalAdmin = settings.cyberAdmin;
    CProxySettings* proxy = sheet.ProxySettings();
    proxy->mode = settings.proxyMode;
    proxy->address = settings.proxyAddress;
    proxy->user = settings.proxyUser;
    proxy->password = settings.proxyPassword;
    proxy->httpPort = settings.proxyHttpPort;
    proxy->httpsPort = settings.proxyHttpsPort;
    sheet.Advanced()->dynamicPorts = settings.dynamicRtp;
    sheet.Advanced()->rtpPort = settings.rtpPort;

    // The handset pauses while the sheet is open, as for the audio tuning wizard.
    TellHandset(6, 1);
    TellHandset(5, 1);
    sheet.exec();
    TellHandset(5, 0);

    // Whatever closed the sheet: the proxy page holds what the user last left it with.
    settings.dynamicRtp = sheet.Advanced()->dynamicPorts;
    settings.rtpPort = sheet.Advanced()->rtpPort;
    settings.proxyMode = proxy->mode;
    settings.proxyAddress = proxy->address;
    settings.proxyUser = proxy->user;
    settings.proxyPassword = proxy->password;
    settings.proxyHttpPort = proxy->httpPort;
    settings.proxyHttpsPort = proxy->httpsPort;
    service->state.modalDialogOpen = false;
}

int64_t CMainWindow::OnCountryChosen(uint64_t, int64_t lParam)
{
    auto* wizard = reinterpret_cast<CConfig*>(lParam);
    if (!wizard || !wizard->Intro()) return 0;
    const DialingCodeValues rules = ApplyChosenCountry(settings, wizard->Intro()->Offered());
    if (CDialRules* page = wizard->DialRules()) page->TakeCountryRules(rules);
    return 0;
}

int64_t CMainWindow::OnDialingRules(uint64_t, int64_t lParam)
{
    if (auto* page = reinterpret_cast<CDialRules*>(lParam)) ApplyDialingRules(settings, page->Offered());
    return 0;
}

int64_t CMainWindow::OnPreferences(uint64_t, int64_t lParam)
{
    auto* page = reinterpret_cast<CPreferences*>(lParam);
    if (!page) return 0;
    const PreferenceChanges changes = settings.ApplyPreferences(page->choices);
    if (changes.redrawBalance) DrawBalanceLine();
    if (changes.showAccountInfoKey) keys_[kEntryAccount]->setVisible(*changes.showAccountInfoKey);
    if (changes.showLinks)
        for (int entry : {kEntryPartner, kEntryHelp, kEntryFunctions}) keys_[entry]->setVisible(*changes.showLinks);
    return 0;
}
