/*
 * Loads the context menu and the main window's shortcuts by number and compares them entry by
 * entry, first in English, then with the German pack. The active language is shared by the whole
 * process, so each menu test selects its own before LoadMenu, which delivers texts already
 * translated.
 */
#include "accelerator_table.h"
#include "menu_resource.h"
#include "string_table.h"

#include <gtest/gtest.h>

TEST(MenuResource, ContextMenuAsLoaded)
{
    LoadLanguagePack("EN");
    const auto menu = LoadMenu(201);
    // Stops the test here on a wrong size, since the lines below index without a check.
    ASSERT_EQ(menu.size(), 11u);
    using K = MenuItem::Kind;
    const K kinds[] = {K::Command, K::Popup,     K::Separator, K::Command, K::Command, K::Separator,
                       K::Separator, K::Popup,   K::Command,   K::Separator, K::Command};
    for (std::size_t i = 0; i < menu.size(); ++i)
        EXPECT_EQ(menu[i].kind, kinds[i]) << "position " << i;
    EXPECT_EQ(menu[0].command, 32778u);
    EXPECT_EQ(menu[1].text, "Call List");
    ASSERT_EQ(menu[1].items.size(), 1u);
    EXPECT_EQ(menu[1].items[0].command, 32777u);
    EXPECT_TRUE(menu[1].items[0].grayed);
    EXPECT_EQ(menu[3].text, "Copy\tCtrl+C");
    EXPECT_EQ(menu[7].items.at(0).command, 32797u);
    EXPECT_EQ(menu[8].command, 120u);
    EXPECT_EQ(menu[10].command, 32798u);
    EXPECT_TRUE(LoadMenu(202).empty());
}

TEST(MenuResource, LanguagePackTranslatesItemsAndPopups)
{
    ASSERT_TRUE(LoadLanguagePack("DE"));
    const auto menu = LoadMenu(201);
    EXPECT_EQ(menu[1].text, "Anrufliste");
    EXPECT_EQ(menu[1].items.at(0).text, "leer");
    // The shortcut after the tab is part of the translated text; the key itself comes from the
    // accelerator table.
    EXPECT_EQ(menu[3].text, "Kopieren\tStrg+C");
    EXPECT_EQ(menu[7].text, "Webseiten");
    EXPECT_EQ(menu[10].text, "Abmelden");
    // Puts English back for tests that run later in this process.
    LoadLanguagePack("EN");
}

TEST(AcceleratorTable, CopyAndPasteOfTheMainWindow)
{
    const auto table = LoadAccelerators(128);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].keys, QKeyCombination(Qt::ControlModifier, Qt::Key_C));
    EXPECT_EQ(table[0].command, 32794u);
    EXPECT_EQ(table[1].keys, QKeyCombination(Qt::ControlModifier, Qt::Key_V));
    EXPECT_EQ(table[1].command, 32795u);
    EXPECT_TRUE(LoadAccelerators(129).empty());
}
