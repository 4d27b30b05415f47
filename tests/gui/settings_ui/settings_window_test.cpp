// The main window's side of the settings dialogs, on a real phone window: the first-run wizard at
// creation with the country chosen twice, the installed dialing rules that replace the country
// question, the preferences of the options sheet shown at once on the phone, and the sheet opened
// from the log-on dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "core/window_messages.h"
#include "gui/service_client/modal_script.h"
#include "registry/registry.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/dial_rules_page.h"
#include "settings_ui/intro_page.h"
#include "settings_ui/options_sheet.h"
#include "settings_ui/preferences_page.h"
#include "support/private_settings.h"
#include "window/key_layout.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"
#include "window/skin_button.h"

namespace {

// Runs the settings dialogs from a real CMainWindow and checks the dialogs, the settings store and
// the window's own state. Start parameters and stored values must be set first, because the
// first-run wizard runs inside the window's constructor. The dialogs are modal, so a ModalScript
// has to be armed before the call that opens them, and each of its steps drives one dialog. Codes
// joins a section's international, national and country codes with slashes, as in "011/1/1", and
// shows a missing entry as "-".
std::string Codes(const char* section) {
    return SettingsStore::GetString(section, "International Code", "-") + "/" +
           SettingsStore::GetString(section, "National Code", "-") + "/" +
           SettingsStore::GetString(section, "Country Code", "-");
}

// Null when the modal is some other dialog, so the steps assert the result before using it.
CConfig* Wizard(QWidget* modal) { return qobject_cast<CConfig*>(modal); }

// Needs the country page to be active. For an unknown name findText gives -1, which clears the
// selection, and the page then refuses Next.
void Choose(CConfig* wizard, const char* country) {
    QComboBox* box = wizard->Intro()->CountryBox();
    box->setCurrentIndex(box->findText(country));
    wizard->NextButton()->click();
}

// Next through the remaining pages (the audio pages among them), then Finish.
void FinishFrom(CConfig* wizard) {
    // Bounded by the page count, so a page that refuses Next cannot keep the loop going; normally
    // it ends sooner, when the last page hides Next.
    for (int i = 0; i < wizard->PageCount() && wizard->NextButton()->isVisible(); ++i) wizard->NextButton()->click();
    wizard->FinishButton()->click();
}

}  // namespace

TEST(SettingsWindow, ChoosingAnotherCountryReplacesTheDialingRulesAndTheirDefaults) {
    PrivateSettings settings;
    StartParams() = StartParameters{};
    // 1 makes the constructor below run the wizard, and finishing the wizard sets it back to 0.
    SettingsStore::WriteInt("Configuration", "Install Wizard", 1);
    std::string shown, afterDefaults;
    ModalScript script({[&](QWidget* modal) {
        CConfig* wizard = Wizard(modal);
        ASSERT_TRUE(wizard);
        EXPECT_EQ(wizard->windowTitle(), "Configuration");
        Choose(wizard, "United Kingdom");
        wizard->BackButton()->click();
        Choose(wizard, "United States");
        CDialRules* rules = wizard->DialRules();
        ASSERT_EQ(wizard->ActivePage(), rules);
        shown = (rules->InternationalEdit()->text() + "/" + rules->NationalEdit()->text() + "/" +
                 rules->CountryCodeEdit()->text()).toStdString();
        // Spoils the codes so that Default Settings has something to restore. It must bring back
        // 011 from the second country, since the first choice's defaults have been replaced.
        rules->InternationalEdit()->setText("00");
        QTest::keyClicks(rules->NationalEdit(), "1");
        rules->DefaultsButton()->click();
        afterDefaults = rules->InternationalEdit()->text().toStdString();
        FinishFrom(wizard);
    }});
    // The wizard opens and finishes within this constructor, so the script and the strings it
    // fills must already exist.
    CMainWindow window;
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(window.CreationAbandoned());
    EXPECT_EQ(shown, "011/1/1");
    EXPECT_EQ(afterDefaults, "011");
    EXPECT_EQ(SettingsStore::GetString("User Info", "Country", ""), "United States");
    EXPECT_EQ(Codes("Telephony\\Default"), "011/1/1");
    EXPECT_EQ(Codes("Telephony"), "011/1/1");
    EXPECT_EQ(SettingsStore::GetInt("Configuration", "Install Wizard", -1), 0);
    EXPECT_EQ(window.settings.internationalPrefix, "011");
    EXPECT_EQ(window.settings.countryCode, "1");
}

TEST(SettingsWindow, InstalledDialingRulesReplaceTheCountryQuestionAndServeAtOnce) {
    PrivateSettings settings;
    StartParams() = StartParameters{};
    SettingsStore::WriteInt("Configuration", "Install Wizard", 1);
    // The fields after the first are country code, international prefix and national prefix, so
    // "x,52,00,01" reads back as 00/01/52 from both sections.
    SettingsStore::WriteString("Telephony", "DRules", "x,52,00,01");
    int pages = 0;
    // Starts as true so that the check below fails if the step never ran.
    bool countryShown = true;
    ModalScript script({[&](QWidget* modal) {
        CConfig* wizard = Wizard(modal);
        ASSERT_TRUE(wizard);
        pages = wizard->PageCount();
        countryShown = wizard->Intro()->CountryBox()->isVisible();
        EXPECT_FALSE(wizard->DialRules());
        FinishFrom(wizard);
    }});
    CMainWindow window;
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(pages, 5) << "introduction, the three audio pages and completion";
    EXPECT_FALSE(countryShown);
    EXPECT_EQ(Codes("Telephony"), "00/01/52");
    EXPECT_EQ(Codes("Telephony\\Default"), "00/01/52");
    // A deleted entry would read as "-", so the empty answer shows that the entry is still there
    // but emptied after use.
    EXPECT_EQ(SettingsStore::GetString("Telephony", "DRules", "-"), "");
    EXPECT_EQ(SettingsStore::GetInt("Configuration", "Install Wizard", -1), 0);
    // This first session dials with them already.
    EXPECT_EQ(window.settings.countryCode, "52");
    EXPECT_EQ(window.settings.nationalPrefix, "01");
}

TEST(SettingsWindow, AppliedPreferencesShowAndHideThePhonesKeys) {
    PrivateSettings settings;
    StartParams() = StartParameters{};
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    // OK refuses a blank international prefix or country code, so both are stored before the sheet
    // is opened.
    SettingsStore::WriteString("Telephony", "International Code", "00");
    SettingsStore::WriteString("Telephony", "Country Code", "44");
    CMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The key has to be visible at the start, or finding it hidden at the end would prove nothing.
    ASSERT_TRUE(window.Key(kEntryAccount)->isVisible());
    bool linksHidden = false;
    ModalScript script({[&](QWidget* modal) {
        auto* sheet = qobject_cast<COptions*>(modal);
        ASSERT_TRUE(sheet);
        sheet->SetActivePage(sheet->Preferences());
        sheet->Preferences()->Box(CPreferences::kIdAccountKey)->click();
        linksHidden = !sheet->Preferences()->Box(CPreferences::kIdWebLinks)->isVisible();
        // The zero timer presses OK after this step has returned, so the sheet does not close
        // while the step is still using it.
        QTimer::singleShot(0, sheet->OkButton(), &QPushButton::click);
    }});
    window.SendMessage(WM_COMMAND, MakeWParam(kCommandOptions, 0));
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(linksHidden);
    EXPECT_FALSE(window.Key(kEntryAccount)->isVisible());
    EXPECT_TRUE(window.Key(kEntryPartner)->isVisible());
    EXPECT_EQ(SettingsStore::GetInt("Settings", "AccountInfo", -1), 0);
    // The links box was hidden, yet its choice is written as 1: applying carries hidden choices
    // along.
    EXPECT_EQ(SettingsStore::GetInt("Settings", "PelmoraLinks", -1), 1);
}

// The steps follow the order in which the dialogs take over: the log-on dialog, the options sheet
// above it, and the log-on dialog again once the sheet is dismissed.
TEST(SettingsWindow, TheLogOnDialogsSettingsButtonOpensTheOptionsOverIt) {
    PrivateSettings settings;
    StartParams() = StartParameters{};
    CMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Compared only as an address after RunLogOn, when the dialog itself may be gone.
    QWidget* logOn = nullptr;
    QWidget* sheetParent = nullptr;
    std::string title;
    ModalScript script({
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<CLogOnDialog*>(modal);
            ASSERT_TRUE(dialog);
            logOn = dialog;
            // A direct click would run the sheet's modal loop inside this step. Posting it lets
            // the step end first, so the script can go on to the sheet.
            QTimer::singleShot(0, dialog->SettingsButton(), &QPushButton::click);
        },
        [&](QWidget* modal) {
            auto* sheet = qobject_cast<COptions*>(modal);
            ASSERT_TRUE(sheet);
            sheetParent = sheet->parentWidget();
            title = sheet->windowTitle().toStdString();
            QTimer::singleShot(0, sheet, &QDialog::reject);
        },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<CLogOnDialog*>(modal);
            ASSERT_TRUE(dialog);
            QTimer::singleShot(0, dialog->CloseButton(), &QPushButton::click);
        },
    });
    window.RunLogOn(0);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(title, "Internet Telephone Options");
    EXPECT_EQ(sheetParent, logOn) << "the sheet is not over the log-on dialog";
}
