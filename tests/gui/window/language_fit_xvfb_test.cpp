// Every dialog of the phone with every language pack beside the program, on a real X display: each
// text fits its control (the log-on dialog's German "Kontonummer speichern" ran past its edge).
#include <QApplication>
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

        // Each page of the sheet and of the wizard, every control of them shown.
        COptions options(nullptr);
        options.DialRules()->defaults = {"", "00", "0", "44"};
        options.Preferences()->availableTimeAllowed = options.Preferences()->popupsAllowed = true;
        CConfig wizard(QStringLiteral("Configuration"), true, true, nullptr);
        for (CPropertySheet* sheet : std::initializer_list<CPropertySheet*>{&options, &wizard})
            for (int page = 0; page < sheet->PageCount(); ++page) {
                sheet->show();
                sheet->SetActivePage(sheet->Page(page));
                ExpectTextsFit(sheet, code + " " + sheet->Page(page)->Caption().toStdString());
            }
    }
    LoadLanguagePack("EN");
}
