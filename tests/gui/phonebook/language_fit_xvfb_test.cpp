// Every dialog of the phone book with every language pack beside the program, on a real X
// display: each text fits its control.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "contacts/about_dlg.h"
#include "contacts/contact_dlg.h"
#include "contacts/phone_book_dlg.h"
#include "resources/strings.h"
#include "speeddial/speed_dial_dlg.h"
#include "speeddial/speed_dial_props_dlg.h"
#include "support/texts_fit.h"

namespace {

constexpr uint32_t kBackground = 0xC8A500, kList = 0xFFD4AA;

}  // namespace

TEST(PhoneBookLanguageFit, EveryTextOfEveryDialogFitsInEveryPack)
{
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    const std::vector<std::string> codes = LanguageCodes(std::filesystem::path(programFolder) / "Lang", "PBook");
    ASSERT_GE(codes.size(), 2u) << "no pack found beside " << programFolder;
    QTemporaryDir contacts;
    for (const std::string& code : codes) {
        // "EN" is the built-in table: loading it only drops the pack before.
        const bool loaded = pbook::LoadLanguagePack(programFolder, code);
        ASSERT_TRUE(loaded || code == "EN") << code;
        CPhoneBookDlg window(ContactFolder(contacts.path().toStdString()), code);
        ExpectTextsFit(&window, code + " phone book");
        CAboutDlg about(kBackground);
        ExpectTextsFit(&about, code + " about");
        ContactDetails details{};
        CContactDlg contact(details, true, kBackground);
        ExpectTextsFit(&contact, code + " contact");
        CSpeedDial manager(kBackground, kList, {});
        ExpectTextsFit(&manager, code + " speed dial");
        CSpeedDialProps props("0044 20 7946 0000", "Office", kBackground);
        ExpectTextsFit(&props, code + " speed dial entry");
    }
    pbook::LoadLanguagePack("", "EN");
}
