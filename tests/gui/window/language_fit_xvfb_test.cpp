// Every dialog of the phone with every language pack beside the program, on a real X display: each
// text fits its control (the log-on dialog's German "Kontonummer speichern" ran past its edge).
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "resources/language_pack.h"
#include "resources/string_table.h"
#include "texts_fit.h"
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
    }
    LoadLanguagePack("EN");
}
