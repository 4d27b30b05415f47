#pragma once
// "Preferences" (dialog 321): what the phone shows and remembers. Applying it hands the eight
// choices to the main window (WM_PHONE_PREFERENCES); check boxes the page hides keep the values
// they were filled with.
#include <array>

#include "core/phone_settings.h"
#include "settings_ui/property_page.h"

class QCheckBox;

class CPreferences : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kIdRememberPin = 1045, kIdShowBalance = 1046, kIdShowAvailableTime = 1047;
    static constexpr int kIdShowPopups = 1048, kIdAlwaysUseAccount = 1049, kIdAccountKey = 1050;
    static constexpr int kIdLocalLogging = 1051, kIdWebLinks = 1052;

    CPreferences();

    PreferenceChoices choices;
    bool availableTimeAllowed = false;  // the service's flags
    bool popupsAllowed = false;
    bool publicTerminalAdmin = false;   // Configuration\CyberAdmin

    // The check box of a control identifier (1045 to 1052).
    QCheckBox* Box(int id) const;

    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    void ShowChoices();
    void ReadChoices();

    std::array<QCheckBox*, 8> boxes_{};
};
