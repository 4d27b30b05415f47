#pragma once
// The shape of an HTML page as the rich-text view would build it: how many elements, how deeply
// nested, how many tables inside each other. The view lays nested tables out in time that doubles
// with each level and recurses once per level (a page of 20,000 nested tables overflows the
// stack), so a pop-up page is checked before the view gets it. One pass, no allocation per
// character; broken markup counts as deep rather than shallow.
#include <cstddef>
#include <string_view>

struct PageShape {
    size_t elements = 0;
    size_t depth = 0;         // deepest nesting of elements
    size_t tableNesting = 0;  // most tables inside each other
};

PageShape MeasurePage(std::string_view html);

// Within what the view lays out in a fraction of a second.
bool FitsRichTextView(const PageShape& shape);
