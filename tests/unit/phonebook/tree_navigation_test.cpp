// Search-box prefixes and letter-tab cycling over the root items of the contact tree.
#include <gtest/gtest.h>

#include "contacts/tree_navigation.h"

namespace {

// A null parent inserts at the root. Sorting comes after all the inserts, so the tables below may
// list their names in any order while lookups see a sorted list.
ContactTree MakeTree(std::initializer_list<const char*> texts) {
    ContactTree tree;
    for (const char* text : texts) tree.Insert(nullptr, text, std::make_unique<ContactEntry>());
    tree.SortChildren(nullptr);
    return tree;
}

// Turns a null item into "(none)", so the tables can state "no selection" as plain text and no
// test dereferences null.
std::string Text(ContactTree::Item item) { return item ? item->text : "(none)"; }

TEST(LetterTabs, RectanglesOverlapByOneColumn) {
    // Column 34 belongs to tabs 0 and 1 at once, while 35 belongs to tab 1 alone. The last tab
    // ends at column 218, and row 69 is still inside where row 70 is not.
    EXPECT_EQ(LetterTabs::TabsAt(34, 60), (std::vector<int>{0, 1}));
    EXPECT_EQ(LetterTabs::TabsAt(35, 60), (std::vector<int>{1}));
    EXPECT_EQ(LetterTabs::TabsAt(218, 69), (std::vector<int>{8}));
    EXPECT_TRUE(LetterTabs::TabsAt(219, 60).empty());
    EXPECT_TRUE(LetterTabs::TabsAt(20, 70).empty());
}

TEST(LetterTabs, ClicksCycleThroughTheTabsLetters) {
    // The clicks of one case run in order on the same tree, and each expected selection depends on
    // the clicks before it.
    struct Case {
        const char* name;
        std::initializer_list<const char*> items;
        std::vector<std::pair<int, std::string>> clicks;  // tab, expected selection
    };
    // When a tab's letters have no item, the one before the first later item is taken: with Kim
    // and Otto, "lmn" selects Kim. If nothing comes before it, that later item itself is taken, as
    // with Otto and Pia.
    const Case cases[] = {
        {"cde three times and a fourth", {"Adam", "carl", "Dora", "Eve", "Fay"},
         {{1, "carl"}, {1, "Dora"}, {1, "Eve"}, {1, "carl"}}},
        {"cde skips a missing letter", {"Adam", "Carl", "Eve"}, {{1, "Carl"}, {1, "Eve"}, {1, "Carl"}}},
        {"xyz without x, y, z takes the item before the first after Z", {"Adam", "Walt", "{brace}"},
         {{8, "Walt"}}},
        {"xyz on a list ending before X takes the last item", {"Adam", "Walt"}, {{8, "Walt"}}},
        {"#ab with a digit first", {"007 Agent", "Adam"}, {{0, "007 Agent"}, {0, "Adam"}}},
        {"#ab without digits goes to A", {"Adam", "Bea"}, {{0, "Adam"}, {0, "Bea"}, {0, "Adam"}}},
        {"another tab starts at its first letter", {"Carl", "Dora", "Fay", "Gus"},
         {{1, "Carl"}, {1, "Dora"}, {2, "Fay"}, {1, "Carl"}}},
        {"lmn with nothing at L, M or N", {"Kim", "Otto"}, {{4, "Kim"}}},
        {"lmn with the first item after N", {"Otto", "Pia"}, {{4, "Otto"}}},
        {"empty tree", {}, {{3, "(none)"}}},
    };
    for (const Case& c : cases) {
        // The position in the cycle is kept in LetterTabs and not in the tree, so without this a
        // case would continue where the previous one stopped.
        LetterTabs::Reset();
        ContactTree tree = MakeTree(c.items);
        int n = 0;
        for (const auto& [tab, expected] : c.clicks)
            EXPECT_EQ(Text(LetterTabs::Click(tree, tab)), expected) << c.name << ", click " << ++n;
    }
}

TEST(FindByPrefix, MatchesRootItemsIgnoringCase) {
    ContactTree tree = MakeTree({"Adams", "smith, Ann", "Smyth", "SMALL co"});
    // Ignoring case, the order is Adams, SMALL co, smith, Smyth. The first match in that order
    // wins, although "smith, Ann" was inserted earlier.
    EXPECT_EQ(Text(FindByPrefix(tree, "s")), "SMALL co");
    EXPECT_EQ(Text(FindByPrefix(tree, "sm")), "SMALL co");
    EXPECT_EQ(Text(FindByPrefix(tree, "smi")), "smith, Ann");
    EXPECT_EQ(FindByPrefix(tree, "q"), nullptr);
    // Every text starts with the empty prefix, yet an empty search selects nothing instead of the
    // first item.
    EXPECT_EQ(FindByPrefix(tree, ""), nullptr);
}

TEST(ContactTree, SortIsStableAndIgnoresCase) {
    ContactTree tree = MakeTree({"beta", "Alpha", "BETA", "alpha2"});
    std::vector<std::string> texts;
    for (const auto& item : tree.RootItems()) texts.push_back(item->text);
    // "beta" and "BETA" are equal when case is ignored, so they keep the order in which they were
    // inserted.
    EXPECT_EQ(texts, (std::vector<std::string>{"Alpha", "alpha2", "beta", "BETA"}));
}

}  // namespace
