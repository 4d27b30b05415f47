/*
 * Finds root items of the contact tree by typed text or by letter tab. LetterTabs::Click turns the
 * tab and two process-wide counters into a letter index and lets Attempt look it up, for up to
 * three letters. Attempt needs the root items in ascending upper-case order, because it stops at
 * the first text beyond its letter; FindByPrefix scans them all and does not.
 */
#include "contacts/tree_navigation.h"

#include <string>

namespace {

// The right edge is exclusive, so x = 34 lies in both of the first two tabs.
constexpr LetterTabs::Rect kRects[LetterTabs::kCount] = {
    {11, 50, 35, 70},  {34, 50, 58, 70},   {57, 50, 81, 70},   {80, 50, 103, 70},  {102, 50, 126, 70},
    {125, 50, 149, 70}, {148, 50, 171, 70}, {170, 50, 196, 70}, {195, 50, 219, 70},
};
constexpr const char* kLabels[LetterTabs::kCount] = {"#ab", "cde", "fgh", "ijk", "lmn", "opq", "rst", "uvw", "xyz"};

int lastTab = -1;
int lastLetter = -1;

// One attempt for letter index `index` (0: digits and symbols, n: the letter 64 + n).
ContactTree::Item Attempt(const ContactTree& tree, int index, bool lastAttempt) {
    const auto& items = tree.RootItems();
    if (items.empty()) return nullptr;
    if (index == 0) {
        if (lastAttempt || ContactTree::Upper(items.front()->text) < "A") return items.front().get();
        return nullptr;
    }
    const std::string letter(1, char(64 + index));
    for (size_t i = 0; i < items.size(); ++i) {
        std::string text = ContactTree::Upper(items[i]->text);
        if (text.starts_with(letter)) return items[i].get();
        // Past the letter's place no match can follow. The last attempt settles for the item
        // before it: looking for "C" among "BOB" and "DAN" gives "BOB".
        if (text > letter) return lastAttempt ? items[i == 0 ? 0 : i - 1].get() : nullptr;
    }
    return lastAttempt ? items.back().get() : nullptr;
}

}  // namespace

ContactTree::Item FindByPrefix(const ContactTree& tree, std::string_view text) {
    if (text.empty()) return nullptr;
    std::string wanted = ContactTree::Upper(text);
    for (const auto& item : tree.RootItems())
        if (item->text.size() >= wanted.size() && ContactTree::Upper(item->text).starts_with(wanted)) return item.get();
    return nullptr;
}

const LetterTabs::Rect& LetterTabs::TabRect(int tab) { return kRects[tab]; }
const char* LetterTabs::Label(int tab) { return kLabels[tab]; }

std::vector<int> LetterTabs::TabsAt(int x, int y) {
    std::vector<int> tabs;
    for (int t = 0; t < kCount; ++t)
        if (kRects[t].Contains(x, y)) tabs.push_back(t);
    return tabs;
}

ContactTree::Item LetterTabs::Click(const ContactTree& tree, int tab) {
    if (tab != lastTab) {
        lastTab = tab;
        // Makes the first step below land on letter 0 of the new tab.
        lastLetter = -1;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        lastLetter = (lastLetter + 1) % 3;
        // Tab 1 covers indices 3 to 5, and 64 + 3 is "C". Letters without a match are passed over
        // and lastLetter stays at the one found, so the next click goes on from there. The third
        // attempt accepts a neighbour, so null means an empty tree.
        if (ContactTree::Item item = Attempt(tree, 3 * lastTab + lastLetter, attempt == 2)) return item;
    }
    return nullptr;
}

void LetterTabs::Reset() {
    lastTab = -1;
    lastLetter = -1;
}
