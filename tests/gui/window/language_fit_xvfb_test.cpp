// Every dialog of the phone with every language pack beside the program, on a real X display: each
// text fits its control (the log-on dialog's German "Kontonummer speichern" ran past its edge) and
// no two controls share a mnemonic; every text of the settings dialogs comes from the pack.
#include <functional>
#include <memory>
#include <set>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "resources/language_pack.h"
#include "resources/string_table.h"
#include "texts_fit.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/dial_rules_page.h"
#include "settings_ui/options_sheet.h"
#include "settings_ui/preferences_page.h"
#include "window/about_box.h"
#include "window/call_list_picker.h"
#include "window/logon_dialog.h"
#include "window/proxy_credentials_prompt.h"

namespace {

// Every form of the options sheet and the wizards with every control of theirs shown, as their
// openers fill them.
std::vector<std::function<std::unique_ptr<CPropertySheet>()>> SettingsSheets()
{
    auto options = [](bool publicTerminal) {
        auto sheet = std::make_unique<COptions>(nullptr);
        sheet->DialRules()->defaults = {"", "00", "0", "44"};
        sheet->Preferences()->availableTimeAllowed = sheet->Preferences()->popupsAllowed = true;
        sheet->Preferences()->publicTerminalAdmin = publicTerminal;
        return sheet;
    };
    auto wizard = [](uint32_t caption, bool fullConfiguration) {
        return std::make_unique<CConfig>(QString::fromStdString(LoadString(caption)), fullConfiguration,
                                         fullConfiguration, nullptr);
    };
    return {[=] { return options(false); }, [=] { return options(true); },
            [=] { return wizard(CConfig::kConfigurationCaption, true); },
            [=] { return wizard(CConfig::kAudioTuneCaption, false); }};
}

// Shows each page of each settings sheet in turn and hands it to `check` with the page's name.
void ForEachSettingsPage(const std::function<void(CPropertySheet*, const std::string&)>& check)
{
    for (const auto& make : SettingsSheets()) {
        const std::unique_ptr<CPropertySheet> sheet = make();
        for (int page = 0; page < sheet->PageCount(); ++page) {
            sheet->show();
            sheet->SetActivePage(sheet->Page(page));
            check(sheet.get(), sheet->windowTitle().toStdString() + " / " + sheet->Page(page)->Caption().toStdString());
        }
    }
}

// The texts a shown dialog puts before the user, in the order of its controls: its title, labels,
// buttons, check boxes and tabs.
std::vector<QString> ShownTexts(QWidget* dialog)
{
    std::vector<QString> texts{dialog->windowTitle()};
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->window() != dialog) continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            texts.push_back(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            texts.push_back(button->text());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i));
    }
    return texts;
}

// Every text of `pack`, menus and dialogs included.
std::set<QString> TextsOf(const LanguagePack& pack)
{
    std::set<QString> texts;
    for (const auto& [id, text] : pack.strings) texts.insert(QString::fromStdString(text));
    for (const auto& [key, text] : pack.texts) texts.insert(QString::fromStdString(text));
    return texts;
}

}  // namespace

TEST(LanguageFit, EveryTextOfEveryDialogFitsInEveryPack)
{
    const std::vector<std::string> codes = LanguageCodes(LanguagePackFolder(), "Lang");
    ASSERT_GE(codes.size(), 2u) << "no pack found in " << LanguagePackFolder();
    for (const std::string& code : codes) {
        ASSERT_TRUE(LoadLanguagePack(code)) << code;
        ASSERT_EQ(ActiveLanguage(), code);
        std::string account = "123456789012", pin = "4321";
        bool save = true;
        LogOnDialogOptions privateUser;
        privateUser.showSaveAccount = true;
        CLogOnDialog logOn(nullptr, LogOnAccount{account, pin, save}, privateUser);
        ExpectTextsFit(&logOn, code + " log-on");
        LogOnDialogOptions withTunnel;
        withTunnel.tunnelOffered = true;
        withTunnel.tunnelChecked = true;
        CLogOnDialog tunnel(nullptr, LogOnAccount{account, pin, save}, withTunnel);
        ExpectTextsFit(&tunnel, code + " log-on with VPN");

        CAboutBox about(nullptr, {QString::fromStdString(LoadApplicationTitle()), "4.60.EN.000.500.004",
                                  "123456789012", "http://www.pelmora.example"});
        ExpectTextsFit(&about, code + " about box");

        std::array<std::string, CCallListPicker::kRows> numbers;
        numbers.fill("0044 20 7946 0000");
        CCallListPicker picker(nullptr, numbers, 10);
        ExpectTextsFit(&picker, code + " call list");

        CProxyCredentialsDialog proxy(nullptr, "proxy.pelmora.example:8080");
        ExpectTextsFit(&proxy, code + " proxy credentials");

        ForEachSettingsPage([&](CPropertySheet* sheet, const std::string& page) { ExpectTextsFit(sheet, code + " " + page); });
    }
    LoadLanguagePack("EN");
}

// A text of the settings dialogs (and the proxy's user-name prompt) that a pack leaves in English (a new text without its entry, or
// one that is not looked up by an identifier at all) is found: each text shown with the pack must
// differ from the English one, unless the pack itself gives it so (as "OK").
TEST(LanguageFit, EverySettingsDialogTextComesFromEveryPack)
{
    ASSERT_TRUE(LoadLanguagePack("EN"));
    std::vector<std::pair<std::string, std::vector<QString>>> english;
    ForEachSettingsPage([&](CPropertySheet* sheet, const std::string& page) { english.emplace_back(page, ShownTexts(sheet)); });
    const std::vector<QString> englishPrompt = ShownTexts(std::make_unique<CProxyCredentialsDialog>(nullptr, "proxy").get());
    for (const std::string& code : LanguageCodes(LanguagePackFolder(), "Lang")) {
        if (code == "EN") continue;
        const std::optional<LanguagePack> pack = ReadLanguagePack(*LanguagePackPath(LanguagePackFolder(), code));
        ASSERT_TRUE(pack && LoadLanguagePack(code)) << code;
        const std::set<QString> packTexts = TextsOf(*pack);
        size_t shown = 0;
        ForEachSettingsPage([&](CPropertySheet* sheet, const std::string& page) {
            ASSERT_LT(shown, english.size());
            const auto& [englishPage, englishTexts] = english[shown++];
            const std::vector<QString> texts = ShownTexts(sheet);
            ASSERT_EQ(texts.size(), englishTexts.size()) << code << " " << page << " shows other controls than " << englishPage;
            for (size_t i = 0; i < texts.size(); ++i)
                if (texts[i] == englishTexts[i] && !packTexts.contains(texts[i]))
                    ADD_FAILURE() << code << " " << page << ": \"" << texts[i].toStdString() << "\" is not translated";
        });
        const std::vector<QString> prompt = ShownTexts(std::make_unique<CProxyCredentialsDialog>(nullptr, "proxy").get());
        ASSERT_EQ(prompt.size(), englishPrompt.size()) << code;
        for (size_t i = 0; i < prompt.size(); ++i)
            if (prompt[i] == englishPrompt[i] && !packTexts.contains(prompt[i]))
                ADD_FAILURE() << code << " proxy prompt: \"" << prompt[i].toStdString() << "\" is not translated";
    }
    LoadLanguagePack("EN");
}
