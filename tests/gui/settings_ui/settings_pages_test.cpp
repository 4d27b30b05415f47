// The options sheet's and the wizard's pages on their own, with an owner that records what they
// hand over: the checks and their messages, the limits, the enabling rules and the registry writes
// of the pages themselves.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/window_messages.h"
#include "registry/registry.h"
#include "resources/string_table.h"
#include "gui/service_client/modal_script.h"
#include "settings_ui/advanced_page.h"
#include "settings_ui/audio_tune_intro_page.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/dial_rules_page.h"
#include "settings_ui/intro_page.h"
#include "settings_ui/microphone_page.h"
#include "settings_ui/options_sheet.h"
#include "settings_ui/page_validation.h"
#include "settings_ui/preferences_page.h"
#include "settings_ui/proxy_settings_page.h"
#include "settings_ui/reg_success_page.h"
#include "settings_ui/speaker_page.h"
#include "settings_ui/up_down.h"
#include "support/private_settings.h"
#include "window/window_message.h"

namespace {

// Drives the options sheet and the wizard through their real controls and checks what the user
// sees, what the owner receives and what lands in the settings store. A Recorder takes the owner's
// place: pages report by sending it messages, and the tests count them. Message boxes are modal,
// so MessageDuring arms a script that reads and closes the box before it runs the action that may
// open one. Page values and flags are set before the page is first shown, because its controls are
// filled from them at that point.
struct Recorder : MessageTarget {
    std::vector<uint32_t> messages;
    // Keeps the message number and drops both parameters, so a test can tell that a page reported
    // but not what it sent. The values themselves are checked through the page, for example with
    // Offered().
    int64_t SendMessage(uint32_t message, uint64_t, int64_t) override {
        messages.push_back(message);
        return 0;
    }
    size_t Count(uint32_t message) const { return std::count(messages.begin(), messages.end(), message); }
};

// Both strings stay empty until a box has been read, which is how a test knows that no message
// appeared.
struct Shown {
    std::string caption, text;
};

// Closes the next message box and keeps what it said.
ModalScript::Step Read(Shown* shown) {
    return [shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed ASSERT returns from the lambda, so another kind of dialog fails the test
        // instead of being used through a null pointer.
        ASSERT_TRUE(box) << "not a message box";
        *shown = {box->windowTitle().toStdString(), box->text().toStdString()};
        box->close();
    };
}

// Runs f, which may open one message box; answers what it said (empty when none showed).
template <typename F>
Shown MessageDuring(F f) {
    // Declared before script because the step keeps a pointer to it; locals are destroyed in
    // reverse order, so the pointer stays valid for as long as the script lives.
    Shown shown;
    ModalScript script({Read(&shown)}, std::chrono::seconds(10));
    f();
    // Gives events queued by f a turn while the script is still armed, so a box that opens late is
    // read too.
    QTest::qWait(0);
    return shown;
}

// Starts each test with a visible sheet on its dialing rules page. Members are destroyed in
// reverse order, so the sheet goes first, while its owner and the private settings still exist.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sheet = std::make_unique<COptions>(&owner);
        sheet->DialRules()->values = {"United Kingdom", "00", "0", "44"};
        // The same three codes as in the values, so the Default Settings button starts out
        // disabled. The country name differs, but it does not count in that comparison.
        sheet->DialRules()->defaults = {"", "00", "0", "44"};
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }
    PrivateSettings settings;
    Recorder owner;
    std::unique_ptr<COptions> sheet;
};

// An entry that does not exist reads as "<unset>", which keeps it apart from one stored as an
// empty string.
std::string Stored(const char* section, const char* entry) {
    return SettingsStore::GetString(section, entry, "<unset>");
}

}  // namespace

// Each case blanks one or both required codes and presses OK. With both blank only the
// international prefix is reported (6411, not 6412), so the user gets one message per attempt. A
// refusal keeps the sheet open, and the last part shows that good codes then go through exactly
// once.
TEST_F(OptionsTest, MissingDialingCodesAreRefusedInOrderAndNothingIsHandedOver) {
    const struct {
        const char *international, *countryCode;
        uint32_t message;
        int focusId;
    } cases[] = {
        {"", "44", 6411, CDialRules::kIdInternational},
        {"00", "", 6412, CDialRules::kIdCountryCode},
        {"", "", 6411, CDialRules::kIdInternational},
    };
    CDialRules* page = sheet->DialRules();
    // The cases share one sheet, so each sets both edits afresh, and the message count of 0 covers
    // the attempts before it as well.
    for (const auto& c : cases) {
        page->InternationalEdit()->setText(c.international);
        page->CountryCodeEdit()->setText(c.countryCode);
        // Applied from another page: the dialing rules page comes to the front.
        sheet->SetActivePage(sheet->Advanced());
        const Shown shown = MessageDuring([&] { sheet->OkButton()->click(); });
        EXPECT_EQ(shown.caption, "Internet Telephone");
        EXPECT_EQ(shown.text, LoadString(c.message)) << c.international << "/" << c.countryCode;
        EXPECT_EQ(sheet->ActivePage(), page);
        EXPECT_TRUE(sheet->isVisible()) << "the sheet closed";
        QWidget* focus = c.focusId == CDialRules::kIdInternational ? page->InternationalEdit() : page->CountryCodeEdit();
        // The sheet's own focusWidget() names the child that takes the keys when the sheet is
        // active, so this check does not depend on the window being active.
        EXPECT_EQ(sheet->focusWidget(), focus);
        EXPECT_EQ(owner.Count(WM_PHONE_DIALING_RULES), 0u);
    }
    // An empty national prefix is accepted.
    page->InternationalEdit()->setText("00");
    page->NationalEdit()->setText("");
    page->CountryCodeEdit()->setText("44");
    EXPECT_EQ(MessageDuring([&] { sheet->OkButton()->click(); }).text, "");
    EXPECT_EQ(owner.Count(WM_PHONE_DIALING_RULES), 1u);
    EXPECT_EQ(page->Offered().nationalPrefix, "");
    EXPECT_FALSE(sheet->isVisible());
}

// Typed keys pass the edits' filter: "4a4+9" leaves "449", and the fifth 0 of "00000" is dropped.
// setText does not cut the text, so the second half can plant five characters and reach the length
// check that runs when the page is left.
TEST_F(OptionsTest, DialingCodeEditsTakeDigitsUpToTheirLimit) {
    CDialRules* page = sheet->DialRules();
    const struct {
        QLineEdit* edit;
        const char *typed, *shown;
    } cases[] = {
        {page->InternationalEdit(), "00000", "0000"},
        {page->NationalEdit(), "0123", "012"},
        {page->CountryCodeEdit(), "4a4+9", "449"},
    };
    for (const auto& c : cases) {
        // SetUp has filled the edits, and characters already there would use up part of the limit.
        c.edit->clear();
        QTest::keyClicks(c.edit, c.typed);
        EXPECT_EQ(c.edit->text().toStdString(), c.shown) << c.typed;
    }
    // A stored value longer than the limit is refused when the page is left.
    page->InternationalEdit()->setText("00000");
    const Shown shown = MessageDuring([&] { sheet->SetActivePage(sheet->Preferences()); });
    EXPECT_EQ(shown.text, "Please enter no more than 4 characters.");
    EXPECT_EQ(sheet->ActivePage(), page);
}

TEST_F(OptionsTest, DefaultSettingsComesOnWithAnyEditAndRestoresTheDefaults) {
    CDialRules* page = sheet->DialRules();
    QPushButton* defaults = page->DefaultsButton();
    EXPECT_TRUE(defaults->isVisible());
    EXPECT_FALSE(defaults->isEnabled()) << "the values are the defaults";
    // An edit that restores the same text still counts.
    page->CountryCodeEdit()->setFocus();
    // Takes the last 4 off "44" and types it again, so the text ends as it began; the button
    // reacts to the edit, not to a difference from the defaults.
    QTest::keyClick(page->CountryCodeEdit(), Qt::Key_Backspace);
    QTest::keyClicks(page->CountryCodeEdit(), "4");
    EXPECT_TRUE(defaults->isEnabled());
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
    page->InternationalEdit()->setText("011");
    defaults->click();
    EXPECT_EQ(page->InternationalEdit()->text(), "00");
    // The click itself rewrites the edits, and those changes must not count as edits that turn the
    // button on again.
    EXPECT_FALSE(defaults->isEnabled());
}

// An empty default international prefix is enough to hide the button, although the national prefix
// and the country code are given.
TEST(DialRulesPage, DefaultSettingsIsHiddenWithoutStoredDefaults) {
    PrivateSettings settings;
    Recorder owner;
    COptions sheet(&owner);
    sheet.DialRules()->defaults = {"", "", "0", "44"};
    sheet.show();
    EXPECT_FALSE(sheet.DialRules()->DefaultsButton()->isVisible());
}

TEST_F(OptionsTest, RtpPortsFollowTheChoiceAndTheUpDown) {
    CAdvanced* page = sheet->Advanced();
    page->dynamicPorts = false;
    page->rtpPort = 6801;
    sheet->SetActivePage(page);
    EXPECT_TRUE(page->FixedPairButton()->isChecked());
    EXPECT_EQ(page->RtpEdit()->text(), "6801");
    EXPECT_EQ(page->RtcpEdit()->text(), "6802");

    // Leaving the fixed pair 6801/6802 gives an even RTP port: 6801 / 2 rounds down to position
    // 3400, which doubles to 6800, and RTCP takes the port after it.
    page->ChosenButton()->click();
    EXPECT_EQ(page->RtpEdit()->text(), "6800");
    EXPECT_EQ(page->RtcpEdit()->text(), "6801");
    EXPECT_EQ(page->UpDown()->value(), 3400);
    EXPECT_TRUE(page->UpDown()->isEnabled());

    // Positions run from 1 to 32767. Fifty steps up from 32760 stop at 32767, giving 65534 and
    // 65535; fifty steps down from 5 stop at 1, giving 2 and 3.
    const struct {
        int from, steps;
        const char *rtp, *rtcp;
    } holds[] = {{32760, 50, "65534", "65535"}, {5, -50, "2", "3"}};
    for (const auto& h : holds) {
        page->UpDown()->setValue(h.from);
        // The limit is reached after 7 steps up or 4 steps down; the remaining steps show that the
        // position neither wraps round nor moves on.
        for (int i = 0; i < std::abs(h.steps); ++i) page->UpDown()->stepBy(h.steps > 0 ? 1 : -1);
        EXPECT_EQ(page->RtpEdit()->text(), h.rtp);
        EXPECT_EQ(page->RtcpEdit()->text(), h.rtcp);
    }
    page->DynamicButton()->click();
    EXPECT_FALSE(page->RtpEdit()->isEnabled());
    EXPECT_FALSE(page->UpDown()->isEnabled());
}

// Two stored values decide the choice. The dynamic flag wins whatever the port is; without it 6801
// means the fixed pair and 7001 a chosen port. An odd 7001 is shown as 7000 and 7001, because
// position 3500 doubles to 7000. The position is set even where the up-down takes no part.
TEST(AdvancedPage, OpensOnTheStoredChoice) {
    PrivateSettings settings;
    Recorder owner;
    const struct {
        bool dynamic;
        int32_t port;
        int checked;
        const char *rtp, *rtcp;
        bool enabled;
        int position;
    } cases[] = {
        {true, 6801, CAdvanced::kIdDynamic, "", "", false, 3400},
        {false, 6801, CAdvanced::kIdFixedPair, "6801", "6802", false, 3400},
        {false, 7001, CAdvanced::kIdChosen, "7000", "7001", true, 3500},
    };
    for (const auto& c : cases) {
        // Each case needs a new sheet, since the page takes its values when it is first shown. The
        // 3 opens the sheet on the advanced page, so show() alone fills the controls.
        COptions sheet(&owner, nullptr, 3);
        sheet.Advanced()->dynamicPorts = c.dynamic;
        sheet.Advanced()->rtpPort = c.port;
        sheet.show();
        CAdvanced* page = sheet.Advanced();
        QRadioButton* checked = c.checked == CAdvanced::kIdDynamic   ? page->DynamicButton()
                                : c.checked == CAdvanced::kIdFixedPair ? page->FixedPairButton()
                                                                       : page->ChosenButton();
        EXPECT_TRUE(checked->isChecked()) << c.port;
        EXPECT_EQ(page->RtpEdit()->text().toStdString(), c.rtp);
        EXPECT_EQ(page->RtcpEdit()->text().toStdString(), c.rtcp);
        EXPECT_EQ(page->RtpEdit()->isEnabled(), c.enabled);
        EXPECT_EQ(page->UpDown()->value(), c.position);
    }
}

// Even with dynamic ports an RTP port is stored, and it is made even: 6801 becomes position 3400
// and 3400 * 2 is 6800. The page's own member must end up with the same number as the registry.
TEST_F(OptionsTest, ApplyingDynamicPortsStoresTwiceTheUpDownPosition) {
    sheet->Advanced()->rtpPort = 6801;
    sheet->SetActivePage(sheet->Advanced());
    sheet->OkButton()->click();
    auto key = platform::reg::Key::Open(platform::reg::Hive::CurrentUser, "Software\\Zephlin\\VOIP\\Port Manager");
    // Stops here when the key could not be opened, since the reads below dereference it.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetDword("DynamicRTP"), 1u);
    EXPECT_EQ(key->GetDword("RTP Port"), 6800u);
    EXPECT_EQ(sheet->Advanced()->rtpPort, 6800);
}

// Leaving the page runs the check, so each case sets the port and tries to go to Preferences. The
// ends 1 and 65535 pass. 0, 65536 and a number too long for an integer get the range message,
// while an empty edit is told that an integer is needed.
TEST_F(OptionsTest, ProxyPortsMustBeWholeNumbersFrom1To65535) {
    CProxySettings* page = sheet->ProxySettings();
    page->mode = 2;
    sheet->SetActivePage(page);
    EXPECT_EQ(sheet->focusWidget(), page->ModeButton(2)) << "the checked choice takes the keys";
    const struct {
        const char* port;
        const char* message;
    } cases[] = {
        {"65535", ""},
        {"1", ""},
        {"0", "Please enter an integer between 1 and 65535."},
        {"65536", "Please enter an integer between 1 and 65535."},
        {"99999999999999999999", "Please enter an integer between 1 and 65535."},
        {"", "Please enter an integer."},
    };
    for (const auto& c : cases) {
        page->HttpsPortEdit()->setText(c.port);
        const Shown shown = MessageDuring([&] { sheet->SetActivePage(sheet->Preferences()); });
        EXPECT_EQ(shown.text, c.message) << c.port;
        // An empty expected message means the page may be left, so it stays active exactly when a
        // message is expected.
        EXPECT_EQ(sheet->ActivePage() == page, *c.message != 0) << c.port;
        // Returns to the page after an accepted port; after a refusal it is still the active one.
        sheet->SetActivePage(page);
    }
    // "1" was the last accepted text, and the four refused after it must leave the member alone.
    EXPECT_EQ(page->httpsPort, 1);
}

// OK applies the dialing rules page because the sheet opened on it. The proxy and preferences
// pages were not shown, so they neither write nor report, and their stored settings stay as they
// were.
TEST_F(OptionsTest, OnlyPagesThatWereShownAreApplied) {
    sheet->OkButton()->click();
    // -7 is the fallback passed in, so getting it back means that no status was written.
    EXPECT_EQ(SettingsStore::GetInt("Network\\Proxy", "Status", -7), -7) << "the proxy page was never shown";
    EXPECT_EQ(owner.Count(WM_PHONE_PREFERENCES), 0u);
    EXPECT_EQ(owner.Count(WM_PHONE_DIALING_RULES), 1u);
}

// Blanks at both ends of the address, the user name and the password are cut before storing, so
// "secret " comes back as "secret". Mode 2 is chosen first because it turns the address edit on.
TEST_F(OptionsTest, TheProxyPageWritesItsSectionWithTheProtectedPassword) {
    CProxySettings* page = sheet->ProxySettings();
    sheet->SetActivePage(page);
    page->ModeButton(2)->click();
    EXPECT_TRUE(page->AddressEdit()->isEnabled());
    page->AddressEdit()->setText("  proxy.example  ");
    page->UserEdit()->setText(" me");
    page->PasswordEdit()->setText("secret ");
    page->HttpPortEdit()->setText("8080");
    page->HttpsPortEdit()->setText("8443");
    sheet->OkButton()->click();
    EXPECT_EQ(SettingsStore::GetInt("Network\\Proxy", "Status", -1), 2);
    EXPECT_EQ(Stored("Network\\Proxy", "Address"), "proxy.example");
    EXPECT_EQ(Stored("Network\\Proxy", "Username"), "me");
    EXPECT_EQ(SettingsStore::ReadProtected("Network\\Proxy", "Password"), "secret");
    // Reads the entry without ReadProtected to see its stored form. A missing entry would pass
    // this check as well, which is why the line above first reads the password back.
    EXPECT_EQ(Stored("Network\\Proxy", "Password").find("secret"), std::string::npos) << "stored in the clear";
    EXPECT_EQ(SettingsStore::GetInt("Network\\Proxy", "HTTP", -1), 8080);
    EXPECT_EQ(SettingsStore::GetInt("Network\\Proxy", "HTTPS", -1), 8443);
}

// Leaving a page copies its controls into its members, so mode is already 0 when Cancel is
// pressed. Cancel does not undo that copy, but nothing reaches the registry.
TEST_F(OptionsTest, CancelKeepsWhatTheProxyPageWasLeftWith) {
    CProxySettings* page = sheet->ProxySettings();
    sheet->SetActivePage(page);
    page->ModeButton(0)->click();
    sheet->SetActivePage(sheet->Preferences());
    sheet->CancelButton()->click();
    EXPECT_EQ(page->mode, 0);
    EXPECT_EQ(SettingsStore::GetInt("Network\\Proxy", "Status", -7), -7) << "Cancel wrote the registry";
}

// The flags decide which boxes are shown: publicTerminalAdmin trades the PIN box for the two
// account boxes, and the other two flags add available time and popups. Choices whose boxes are
// hidden must come through an apply unchanged, here one that is on and one that is off.
TEST(PreferencesPage, ShowsTheChoicesItsFlagsAllowAndCarriesTheHiddenOnes) {
    PrivateSettings settings;
    const struct {
        bool admin, availableTime, popups;
        std::vector<int> visible;
    } cases[] = {
        {false, false, false, {CPreferences::kIdRememberPin, CPreferences::kIdShowBalance}},
        {false, true, true,
         {CPreferences::kIdRememberPin, CPreferences::kIdShowBalance, CPreferences::kIdShowAvailableTime,
          CPreferences::kIdShowPopups}},
        {true, false, true,
         {CPreferences::kIdShowBalance, CPreferences::kIdShowPopups, CPreferences::kIdAlwaysUseAccount,
          CPreferences::kIdAccountKey}},
    };
    for (const auto& c : cases) {
        Recorder owner;
        COptions sheet(&owner, nullptr, 1);
        CPreferences* page = sheet.Preferences();
        page->publicTerminalAdmin = c.admin;
        page->availableTimeAllowed = c.availableTime;
        page->popupsAllowed = c.popups;
        page->choices.userLogging = true;
        page->choices.showLinks = false;
        sheet.show();
        // Relies on the control ids running without a gap from kIdRememberPin to kIdWebLinks, with
        // a box behind each, because Box(id) is dereferenced for every number between them.
        for (int id = CPreferences::kIdRememberPin; id <= CPreferences::kIdWebLinks; ++id)
            EXPECT_EQ(page->Box(id)->isVisible(), std::count(c.visible.begin(), c.visible.end(), id) == 1)
                << "control " << id << (c.admin ? " (administrator)" : "");
        // The second round shows that hidden choices survive repeated applying. No edit was made,
        // so Apply is enabled by hand; click() does nothing on a disabled button.
        for (int i = 0; i < 2; ++i) {
            sheet.ApplyButton()->setEnabled(true);
            sheet.ApplyButton()->click();
        }
        EXPECT_EQ(owner.Count(WM_PHONE_PREFERENCES), 2u);
        EXPECT_TRUE(page->choices.userLogging);
        EXPECT_FALSE(page->choices.showLinks);
    }
}

TEST(PageChecks, FrameworkMessagesAndCleanedCountryNames) {
    EXPECT_EQ(LengthFieldMessage("0000", 4), "");
    EXPECT_EQ(LengthFieldMessage("00000", 4), "Please enter no more than 4 characters.");
    // Blanks around a number are accepted, but one inside it makes the text no integer. "-1" is a
    // whole number out of range, so it gets the range message instead.
    EXPECT_EQ(IntegerFieldMessage(" 80 ", 1, 65535), "");
    EXPECT_EQ(IntegerFieldMessage("8 0", 1, 65535), "Please enter an integer.");
    EXPECT_EQ(IntegerFieldMessage("-1", 1, 65535), "Please enter an integer between 1 and 65535.");
    // Cleaning deletes ? % = & and both kinds of quote, then the blanks at the ends; inner blanks
    // and accented letters stay. A name made of nothing else comes out empty.
    const struct {
        const char *name, *cleaned;
    } names[] = {
        {"  United Kingdom ", "United Kingdom"},
        {"Côte d'Ivoire", "Côte dIvoire"},
        {" ?%=&\"' ", ""},
        {"", ""},
        {"A&B=C?", "ABC"},
    };
    for (const auto& n : names) EXPECT_EQ(CIntro::CleanCountryName(n.name), n.cleaned) << n.name;
    using std::chrono::milliseconds;
    // The step grows with the elapsed time: 1 up to 1999 ms, 10 from 2000 ms and 100 by 7000 ms.
    EXPECT_EQ(CUpDown::Acceleration(milliseconds(0)), 1);
    EXPECT_EQ(CUpDown::Acceleration(milliseconds(1999)), 1);
    EXPECT_EQ(CUpDown::Acceleration(milliseconds(2000)), 10);
    EXPECT_EQ(CUpDown::Acceleration(milliseconds(7000)), 100);
}

// The third constructor argument decides whether the country is asked. When it is false,
// DialRules() is null, the page count drops from 6 to 5, and Next leads from the introduction
// straight to the audio pages without reporting a country.
TEST(ConfigWizard, PagesFollowTheFormAndTheCountryQuestion) {
    PrivateSettings settings;
    Recorder owner;
    CConfig full("Configuration", true, true, &owner);
    EXPECT_EQ(full.PageCount(), 6) << "country, dialing rules, the three audio pages, completion";
    EXPECT_TRUE(full.DialRules());
    CConfig installedRules("Configuration", true, false, &owner);
    EXPECT_EQ(installedRules.PageCount(), 5);
    EXPECT_FALSE(installedRules.DialRules());
    installedRules.show();
    EXPECT_FALSE(installedRules.Intro()->CountryBox()->isVisible()) << "the country is not asked";
    installedRules.NextButton()->click();
    EXPECT_EQ(owner.Count(WM_PHONE_COUNTRY_CHOSEN), 0u);
    EXPECT_EQ(installedRules.ActivePage(), installedRules.AudioTuneIntro());
    EXPECT_TRUE(installedRules.BackButton()->isEnabled());
    // Three clicks cross the audio introduction, the microphone page and the speaker page.
    for (int page = 0; page < 3; ++page) installedRules.NextButton()->click();
    EXPECT_EQ(installedRules.ActivePage(), installedRules.RegSuccess());
    EXPECT_TRUE(installedRules.FinishButton()->isVisible());
    EXPECT_TRUE(installedRules.BackButton()->isEnabled());
}

// Six presses for six pages: the first five walk through the following array, and the sixth, on
// the completion page, finishes the wizard as accepted.
TEST(ConfigWizard, ReturnOnEveryPageGoesForwardWhileTheEngineIsStillLoading) {
    PrivateSettings settings;
    Recorder owner;
    CConfig wizard("Configuration", true, true, &owner);
    // The country page refuses Next without a selection and the dialing rules page refuses blank
    // codes, so both are filled in before the wizard is shown.
    wizard.Intro()->values.country = "united k";
    wizard.DialRules()->values = {"United Kingdom", "00", "0", "44"};
    wizard.show();
    wizard.activateWindow();
    // QApplication::focusWidget() is null while no window of the program has the focus, and the
    // key clicks below need a widget to go to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    // Without an engine the audio introduction has no control to take the keys; Return there
    // still means Next, whichever button the dialing rules' edit handed the focus on to.
    const CPropertyPage* const following[] = {wizard.DialRules(), wizard.AudioTuneIntro(), wizard.Microphone(),
                                              wizard.Speaker(), wizard.RegSuccess()};
    for (size_t page = 0; page < std::size(following); ++page) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(wizard.ActivePage(), following[page]) << "Return on page " << page;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

// The stored text is matched against the start of the names without regard to case, so "united k"
// selects United Kingdom and not United States.
TEST(ConfigWizard, TheCountryPagePreselectsTheStoredCountryAndHandsItsCodesOver) {
    PrivateSettings settings;
    Recorder owner;
    CConfig wizard("Configuration", true, true, &owner);
    wizard.Intro()->values.country = "united k";
    wizard.show();
    QComboBox* box = wizard.Intro()->CountryBox();
    EXPECT_EQ(box->currentText(), "United Kingdom");
    EXPECT_FALSE(wizard.BackButton()->isEnabled());
    // Sorted by name, each entry still yields the codes of its own row.
    for (int i = 1; i < box->count(); ++i)
        EXPECT_LE(QString::localeAwareCompare(box->itemText(i - 1), box->itemText(i)), 0) << i;
    const int us = box->findText("United States");
    box->setCurrentIndex(us);
    EXPECT_EQ(wizard.Intro()->Offered().countryCode, "1");
    EXPECT_EQ(wizard.Intro()->Offered().internationalPrefix, "011");
    // Going forward is what hands the country over, so exactly one message is expected after this
    // key.
    QTest::keyClick(&wizard, Qt::Key_Return);
    EXPECT_EQ(owner.Count(WM_PHONE_COUNTRY_CHOSEN), 1u);
    EXPECT_EQ(wizard.Intro()->Offered().country, "United States");
    EXPECT_EQ(wizard.ActivePage(), wizard.DialRules());

    // Without a selection the page is not left.
    wizard.BackButton()->click();
    // Index -1 is Qt's value for no selection; the earlier choice has to be cleared by hand to
    // reach the refusal.
    box->setCurrentIndex(-1);
    const Shown shown = MessageDuring([&] { wizard.NextButton()->click(); });
    EXPECT_EQ(shown.caption, "Internet Telephone");
    EXPECT_EQ(shown.text, "You must select your country.");
    EXPECT_EQ(wizard.ActivePage(), wizard.Intro());
    // Still 1: neither going back nor the refused Next reported the country again.
    EXPECT_EQ(owner.Count(WM_PHONE_COUNTRY_CHOSEN), 1u);
}
