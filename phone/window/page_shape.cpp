/*
 * Estimates how costly an HTML page would be to show, without building a document. One forward
 * pass counts start tags and keeps a stack of the elements still open, from which the greatest
 * depth and table nesting are recorded. End tags, and start tags that imply an end, shorten the
 * stack but leave those maxima alone. The pass applies the limits itself after each element and
 * stops at the first excess, so the figures of a page that does not fit are only those reached by
 * then.
 */
#include "window/page_shape.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace {

// A page of 3000 elements in tables 6 deep takes the view about 0.2 s; each further table level
// doubles that. Real pop-ups (a notice, an offer) use a few dozen elements.
constexpr size_t kMaxElements = 3000;
constexpr size_t kMaxDepth = 100;
constexpr size_t kMaxTableNesting = 6;

// Counted as elements but kept off the stack: no end tag would come to take them off, and a run of
// line breaks would look like deep nesting.
constexpr std::array<std::string_view, 16> kVoid{"area", "base", "br",    "col",   "embed", "hr",
                                                  "img",  "input", "link", "meta", "param", "source",
                                                  "track", "wbr", "basefont", "frame"};
// Elements whose content is not markup.
constexpr std::array<std::string_view, 4> kRawText{"script", "style", "textarea", "title"};

bool IsOneOf(std::string_view name, auto const& list)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// An element that a later sibling of the same kind ends without an end tag, and the elements
// beyond which that search does not go.
struct ImpliedEnd {
    std::string_view name;
    std::array<std::string_view, 3> endedBy;
    std::array<std::string_view, 4> boundaries;
};
// In "<tr><td>a<td>b" the second td ends the first, so the depth stays the same. A td in an inner
// table meets that table's tr or table first, and the outer cell stays open.
constexpr std::array<ImpliedEnd, 8> kImpliedEnds{{
    {"p", {"p", "", ""}, {"table", "div", "ul", "ol"}},
    {"li", {"li", "", ""}, {"ul", "ol", "table", ""}},
    {"dt", {"dt", "dd", ""}, {"dl", "table", "", ""}},
    {"dd", {"dt", "dd", ""}, {"dl", "table", "", ""}},
    {"tr", {"tr", "", ""}, {"table", "", "", ""}},
    {"td", {"td", "th", ""}, {"tr", "table", "", ""}},
    {"th", {"td", "th", ""}, {"tr", "table", "", ""}},
    {"option", {"option", "", ""}, {"select", "", "", ""}},
}};

class Scanner {
public:
    explicit Scanner(std::string_view html) : html_(html) {}

    PageShape Run()
    {
        size_t i = 0;
        while ((i = html_.find('<', i)) != std::string_view::npos) {
            if (html_.compare(i, 4, "<!--") == 0) {
                const size_t end = html_.find("-->", i + 4);
                if (end == std::string_view::npos) break;
                i = end + 3;
            } else if (i + 1 < html_.size() && (html_[i + 1] == '!' || html_[i + 1] == '?')) {
                i = SkipTag(i + 1);
            } else if (i + 1 < html_.size() && html_[i + 1] == '/') {
                std::string name = NameAt(i + 2);
                i = SkipTag(i + 2);
                Close(name);
            } else if (i + 1 < html_.size() && std::isalpha(static_cast<unsigned char>(html_[i + 1]))) {
                std::string name = NameAt(i + 1);
                const size_t end = SkipTag(i + 1);
                // The slash must stand directly before the '>': for "<p/>" at 0, end is 4 and the
                // slash is at 2.
                const bool selfClosing = end >= 2 && end - 2 > i && html_[end - 2] == '/';
                i = end;
                ++shape_.elements;
                if (IsOneOf(name, kRawText)) {
                    // Skipping to the end tag keeps a '<' inside a script from being counted as an
                    // element.
                    i = SkipRawText(i, name);
                } else if (!selfClosing && !IsOneOf(name, kVoid)) {
                    Open(std::move(name));
                }
                if (!FitsRichTextView(shape_)) break;  // the verdict is in
            } else {
                // A '<' before a space or digit is text; without this step the search would find
                // it again forever.
                ++i;
            }
        }
        return shape_;
    }

private:
    std::string NameAt(size_t at) const
    {
        std::string name;
        // Longer names are cut alike in start and end tags, so the two still match.
        while (at < html_.size() && name.size() < 16 && std::isalnum(static_cast<unsigned char>(html_[at])))
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html_[at++]))));
        return name;
    }
    // The index after the tag's '>' (quoted attribute values may hold '>'), or the end.
    size_t SkipTag(size_t at) const
    {
        while (at < html_.size() && html_[at] != '>') {
            if (html_[at] == '"' || html_[at] == '\'') {
                const size_t close = html_.find(html_[at], at + 1);
                // A quote that is never closed swallows the rest of the page and ends the scan.
                if (close == std::string_view::npos) return html_.size();
                at = close;
            }
            ++at;
        }
        return std::min(at + 1, html_.size());
    }
    size_t SkipRawText(size_t at, const std::string& name) const
    {
        for (size_t end = html_.find("</", at); end != std::string_view::npos; end = html_.find("</", end + 2))
            if (NameAt(end + 2) == name) return SkipTag(end + 2);
        return html_.size();
    }
    void Open(std::string name)
    {
        for (const ImpliedEnd& rule : kImpliedEnds) {
            if (rule.name != name) continue;
            for (size_t k = open_.size(); k-- > 0;) {
                // Boundaries are tested from the innermost element outwards, before a match can
                // end anything.
                if (IsOneOf(open_[k], rule.boundaries)) break;
                if (IsOneOf(open_[k], rule.endedBy)) {
                    PopTo(k);
                    break;
                }
            }
        }
        if (name == "table") ++tables_;
        open_.push_back(std::move(name));
        shape_.depth = std::max(shape_.depth, open_.size());
        shape_.tableNesting = std::max(shape_.tableNesting, tables_);
    }
    void Close(const std::string& name)
    {
        // An end tag with no open partner changes nothing; otherwise unclosed elements inside the
        // partner end with it.
        for (size_t k = open_.size(); k-- > 0;)
            if (open_[k] == name) {
                PopTo(k);
                return;
            }
    }
    // Ends the element at k and everything opened inside it.
    void PopTo(size_t k)
    {
        while (open_.size() > k) {
            // Keeps the table count in step with the stack, whichever way a table ends.
            if (open_.back() == "table") --tables_;
            open_.pop_back();
        }
    }

    std::string_view html_;
    std::vector<std::string> open_;
    size_t tables_ = 0;
    PageShape shape_;
};

}  // namespace

PageShape MeasurePage(std::string_view html) { return Scanner(html).Run(); }

bool FitsRichTextView(const PageShape& shape)
{
    // The limits are inclusive: 3000 elements fit, 3001 do not.
    return shape.elements <= kMaxElements && shape.depth <= kMaxDepth && shape.tableNesting <= kMaxTableNesting;
}
