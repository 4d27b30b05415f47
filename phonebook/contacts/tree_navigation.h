#pragma once
// Finding items in the contact tree by typed text and by the nine letter tabs.
#include <string_view>
#include <vector>

#include "contacts/contact_tree.h"

// The first root item whose text starts with `text`, letter case ignored; null for empty text or
// no match.
ContactTree::Item FindByPrefix(const ContactTree& tree, std::string_view text);

// The letter tabs between the search box and the tree. Repeated clicks on one tab step through
// its three letters; the state lives as long as the process.
class LetterTabs {
public:
    static constexpr int kCount = 9;
    struct Rect {
        int left, top, right, bottom;
        bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };
    static constexpr int kLabelTop = 52;
    static const Rect& TabRect(int tab);
    static const char* Label(int tab);
    // Tabs whose rectangle holds the point, in order (neighbours share one pixel column).
    static std::vector<int> TabsAt(int x, int y);

    // A click on `tab`: the root item to select, or null when none is.
    static ContactTree::Item Click(const ContactTree& tree, int tab);
    // Back to the state of a fresh start.
    static void Reset();
};
