// The pack format both programs read: file names per program, and the keys of menu and dialog
// texts as the parser files them.
#include <gtest/gtest.h>

#include "lang/language_pack.h"

namespace lang = platform::lang;

TEST(LanguagePack, EachProgramNamesItsPackByPrefixAndCode) {
    EXPECT_EQ(lang::PackPath("/x/Lang", "PBook", "de"), std::filesystem::path("/x/Lang/PBookDE.txt"));
    EXPECT_EQ(lang::PackPath("/x/Lang", "Lang", "7z"), std::filesystem::path("/x/Lang/Lang7Z.txt"));
    // Length alone does not decide: "d/" and ".." have two characters but are no letters or
    // digits, and the last entry is two characters in three UTF-8 bytes.
    for (const char* bad : {"", "d", "deu", "d/", "..", "d\xC3\xA4"})
        EXPECT_FALSE(lang::PackPath("/x/Lang", "PBook", bad).has_value()) << bad;
}

TEST(LanguagePack, KeysBuiltForLookUpAreTheKeysThePackFiles) {
    std::string contents = "PELMORA-LANGUAGE 1 de\n";
    const std::string keys[] = {lang::MenuKey(128, 57665), lang::PopupKey(128, 3), lang::DialogKey(139, 1011),
                                lang::CaptionKey(135)};
    // A pack line is key, tab, text. Each text repeats its own key, so a text filed under the
    // wrong key shows up in the comparison below.
    for (const std::string& key : keys) contents += key + "\t" + key + " text\n";
    std::string error;
    std::optional<lang::Pack> pack = lang::Parse(contents, &error);
    ASSERT_TRUE(pack) << error;
    // The header says "de"; the parser hands the code back in capitals, the form PackPath puts in
    // file names.
    EXPECT_EQ(pack->code, "DE");
    // Menu and dialog keys belong in texts, so nothing may land in strings.
    EXPECT_TRUE(pack->strings.empty());
    ASSERT_EQ(pack->texts.size(), std::size(keys));
    for (const std::string& key : keys) EXPECT_EQ(pack->texts.at(key), key + " text");
    EXPECT_EQ(keys[0], "menu:128:57665");
    EXPECT_EQ(keys[1], "menu:128:@3");
    EXPECT_EQ(keys[2], "dialog:139:1011");
    EXPECT_EQ(keys[3], "dialog:135:caption");
}

TEST(LanguagePack, ReadRefusesFilesItCannotOpen) {
    EXPECT_FALSE(lang::Read("/nonexistent/Lang/PBookDE.txt"));
}
