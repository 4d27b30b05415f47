#pragma once
// "Internet Telephone Options": the tabbed sheet of the dialing rules, preferences, HTTP proxy and
// RTP port pages, opened by the main window's "Options..." command.
#include "settings_ui/property_sheet.h"

class CAdvanced;
class CDialRules;
class CPreferences;
class CProxySettings;

class COptions : public CPropertySheet {
    Q_OBJECT
public:
    COptions(MessageTarget* owner, QWidget* parent = nullptr, int startPage = 0);

    CDialRules* DialRules() const { return dialRules_; }
    CPreferences* Preferences() const { return preferences_; }
    CProxySettings* ProxySettings() const { return proxySettings_; }
    CAdvanced* Advanced() const { return advanced_; }

private:
    CDialRules* dialRules_;
    CPreferences* preferences_;
    CProxySettings* proxySettings_;
    CAdvanced* advanced_;
};
