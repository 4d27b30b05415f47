// Pop-up pages measured before the rich-text view gets them: deep nesting and masses of elements
// are caught however the markup is written, ordinary pages (also sloppy ones) pass.
#include <gtest/gtest.h>

#include <string>

#include "window/page_shape.h"

namespace {

// Pages are generated at a chosen size, measured by MeasurePage and judged by FitsRichTextView.
// Several cases come in pairs on both sides of a limit: six or seven nested tables, 100 or 101
// nested elements, 3000 or 3001 elements. The last test checks the measured numbers themselves.
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Each table adds three levels, and html and body add two. Seven tables are 23 levels deep, far
// below 100, so it is the table limit that refuses them.
std::string NestedTables(int depth)
{
    return "<html><body>" + Repeat("<table><tr><td>", depth) + "x" + Repeat("</td></tr></table>", depth) +
           "</body></html>";
}

TEST(PageShape, DeepOrCrowdedPagesAreRefusedOrdinaryOnesPass)
{
    struct Case {
        const char* what;
        std::string html;
        bool fits;
    };
    // The accepted long pages stay below 3000 elements: 900 * 3 = 2700 void ones, and 500 items
    // plus 400 * 3 table parts plus four others make 1704. End tags without a start build nothing,
    // and an unterminated comment or attribute swallows the rest.
    const Case cases[] = {
        {"a notice", "<html><body><h3>Offer</h3><p>Calls to <b>UK</b> 1c<br>a minute<img src=a.png></p></body></html>",
         true},
        {"tables six deep", NestedTables(6), true},
        {"tables seven deep", NestedTables(7), false},
        {"300 nested tables", NestedTables(300), false},
        {"20,000 nested tables", NestedTables(20000), false},
        {"tables without end tags", Repeat("<table><tr><td>", 50), false},
        {"100 nested divs", Repeat("<div>", 100) + Repeat("</div>", 100), true},
        {"101 nested divs", Repeat("<div>", 101) + Repeat("</div>", 101), false},
        {"upper case", "<TABLE><TR><TD>" + Repeat("<Table><tr><td>", 10), false},
        {"3000 paragraphs", Repeat("<p>x</p>", 3000), true},
        {"3001 paragraphs", Repeat("<p>x</p>", 3001), false},
        // Elements that end themselves when the next one starts do not nest.
        {"paragraphs, items and cells left open",
         "<p>a<p>b<ul>" + Repeat("<li>x", 500) + "</ul><table>" + Repeat("<tr><td>a<td>b", 400) + "</table>", true},
        {"self-closing and void elements", Repeat("<br/><img src=x><hr>", 900), true},
        {"markup inside comments and scripts is text",
         "<!-- " + Repeat("<table>", 50) + " --><script>" + Repeat("<table>", 50) + "</script><p>x", true},
        {"a '>' inside a quoted attribute", "<a title=\"<table>\">" + Repeat("<b>", 5) + "</a>", true},
        {"an unterminated comment", "<p>x<!-- " + Repeat("<table>", 50), true},
        {"an unterminated attribute", "<a href=\"" + Repeat("<table>", 50), true},
        {"end tags only", Repeat("</table></div>", 100000), true},
    };
    for (const Case& c : cases) EXPECT_EQ(FitsRichTextView(MeasurePage(c.html)), c.fits) << c.what;
}

TEST(PageShape, CountsWhatTheViewBuilds)
{
    const PageShape shape = MeasurePage("<html><body><table><tr><td><table><tr><td>x</td></tr></table>"
                                        "</td></tr></table><p>a<p>b</body></html>");
    // Eight elements lead down to the inner cell, which is also the depth of 8: html, body, then
    // table, tr and td twice. The two paragraphs make 10; the second closes the first, so they add
    // no depth.
    EXPECT_EQ(shape.elements, 10u);
    EXPECT_EQ(shape.tableNesting, 2u);
    EXPECT_EQ(shape.depth, 8u);
}

}  // namespace
