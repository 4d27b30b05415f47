#pragma once
// "Dialing Rules" (dialog 311): the user's international prefix, national prefix and country
// code, with "Default Settings" bringing back the chosen country's codes. A page of the options
// sheet and, in wizard mode, of the configuration wizard; applying it (or Next in the wizard)
// hands the values to the main window (WM_PHONE_DIALING_RULES).
#include "numbers/dialing_codes.h"
#include "settings_ui/property_page.h"

class QLineEdit;
class QPushButton;
class CRequiredLabel;

class CDialRules : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kIdInternational = 118, kIdNational = 1001, kIdCountryCode = 1000, kIdDefaults = 1034;
    static constexpr size_t kInternationalLimit = 4, kNationalLimit = 3, kCountryCodeLimit = 3;

    CDialRules();

    bool wizardMode = true;  // the options sheet clears it
    DialingCodeValues values;    // country is carried, not shown
    DialingCodeValues defaults;  // the three codes "Default Settings" restores (country unused)

    // The wizard's chosen country (WM_PHONE_COUNTRY_CHOSEN): current values and defaults.
    void TakeCountryRules(const DialingCodeValues& rules);
    // What the page hands over (WM_PHONE_DIALING_RULES).
    const DialingCodeValues& Offered() const { return values; }

    QLineEdit* InternationalEdit() const { return international_; }
    QLineEdit* NationalEdit() const { return national_; }
    QLineEdit* CountryCodeEdit() const { return countryCode_; }
    QPushButton* DefaultsButton() const { return defaultsButton_; }

    bool OnKillActive() override;
    bool OnApply() override;
    bool OnWizardNext() override;

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    bool ReadControls();
    void ShowValues();
    bool HandOver();
    bool AtDefaults() const;

    QLineEdit* international_ = nullptr;
    QLineEdit* national_ = nullptr;
    QLineEdit* countryCode_ = nullptr;
    QPushButton* defaultsButton_ = nullptr;
    CRequiredLabel* internationalMark_ = nullptr;
    CRequiredLabel* countryCodeMark_ = nullptr;
    CRequiredLabel* requiredNote_ = nullptr;
};
