#pragma once
// "Internet Telephone Configuration Wizard" (dialog 239), the wizard's first page: its
// introduction and, when the country must be asked, the country list. Next hands the chosen
// country and its codes to the main window (WM_PHONE_COUNTRY_CHOSEN).
#include "numbers/country_list.h"
#include "numbers/dialing_codes.h"
#include "settings_ui/property_page.h"

class QComboBox;
class QLabel;
class CRequiredLabel;

class CIntro : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kIdCountry = 1012, kIdCountryLabel = 1024, kIdMark = 1025, kIdRequiredNote = 1027;

    // askCountry: show the country list (else only the introduction).
    explicit CIntro(bool askCountry, bool fullConfiguration);

    // The country (the combo box's text) and the selected row's three codes.
    DialingCodeValues values;

    const DialingCodeValues& Offered() const { return values; }
    QComboBox* CountryBox() const { return countryBox_; }
    const CountryTable& Countries() const { return countries_; }

    bool OnWizardNext() override;

    // What is left of a country name once its blanks at both ends and the characters that would
    // upset the service's requests (?%=&"') are gone.
    static std::string CleanCountryName(std::string_view name);

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    void FillCountryList();
    void SelectCountry(const std::string& name);
    void OnSelectionChange();

    bool askCountry_;
    bool fullConfiguration_;
    CountryTable countries_;
    QComboBox* countryBox_ = nullptr;
    QLabel* countryLabel_ = nullptr;
    QLabel* selectNote_ = nullptr;
    CRequiredLabel* mark_ = nullptr;
    CRequiredLabel* requiredNote_ = nullptr;
};
