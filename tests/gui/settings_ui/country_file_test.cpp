// The country page where the country module is not installed: this program lies in a folder of
// its own, without the module beside it, so the page falls back to "Country.lst" beside it.
#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "gui/service_client/modal_script.h"
#include "numbers/country_list.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/intro_page.h"
#include "support/private_settings.h"
#include "window/window_message.h"

namespace {

struct NoOwner : MessageTarget {
    int64_t SendMessage(uint32_t, uint64_t, int64_t) override { return 0; }
};

struct Shown {
    std::string caption, text;
};

ModalScript::Step Read(Shown* shown) {
    return [shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        *shown = {box->windowTitle().toStdString(), box->text().toStdString()};
        box->close();
    };
}

// Where the phone looks first: beside the program.
std::filesystem::path BesideTheProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Country.lst";
}

class CountryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(CountriesFromTelephony("EN")) << "the country module is beside this test";
        std::filesystem::remove(BesideTheProgram());
    }
    void TearDown() override { std::filesystem::remove(BesideTheProgram()); }
    PrivateSettings settings;
    NoOwner owner;
};

}  // namespace

TEST_F(CountryFileTest, AMissingFileIsReportedThenTheFileIsListedSortedWithEachEntryOnItsRow) {
    Shown missing, noCountry;
    ModalScript script({Read(&missing), Read(&noCountry)}, std::chrono::seconds(20));
    CConfig wizard("Configuration", true, true, &owner);
    wizard.show();
    EXPECT_EQ(missing.caption, "Error");
    EXPECT_EQ(missing.text, "You are missing a file.\n\n  Please cancel installation and reinstall.");
    EXPECT_EQ(wizard.Intro()->CountryBox()->count(), 0);
    wizard.NextButton()->click();
    EXPECT_EQ(noCountry.text, "You must select your country.");
    EXPECT_EQ(wizard.ActivePage(), wizard.Intro());
    wizard.close();

    // In the same test, so that no other run of this program changes the file meanwhile.
    std::ofstream(BesideTheProgram()) << "4\nZambia+260+00+0\n?%=&\"'+1+2+3\nalgeria+213+00+0\nBelgium+32+00+0";
    CConfig listed("Configuration", true, true, &owner);
    listed.Intro()->values.country = "BEL";
    listed.show();
    QComboBox* box = listed.Intro()->CountryBox();
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(1), "algeria");
    EXPECT_EQ(box->itemText(2), "Belgium");
    EXPECT_EQ(box->itemText(3), "Zambia");
    EXPECT_EQ(box->currentText(), "Belgium") << "the stored name's first match, in any case";
    EXPECT_EQ(listed.Intro()->Offered().countryCode, "32");
    box->setCurrentIndex(3);
    EXPECT_EQ(listed.Intro()->Offered().countryCode, "260");
    // A name of nothing but the characters the page deletes is no country.
    box->setCurrentIndex(box->findText("?%=&\"'"));
    Shown shown;
    ModalScript again({Read(&shown)}, std::chrono::seconds(20));
    listed.NextButton()->click();
    EXPECT_EQ(shown.text, "You must select your country.");
    EXPECT_EQ(listed.ActivePage(), listed.Intro());
}
