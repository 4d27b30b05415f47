/*
 * Converts between vCard text and the phone book's contact strings. Parse joins folded lines,
 * splits each into name, types and value with ParseLine, and collects the fields of one card until
 * its END line, where the name is settled and the card is kept or dropped. Write goes the other
 * way, escaping each value and folding each property line that depends on the contact. Its number
 * types are chosen so that PlaceNumber recognises them on the way back.
 */
#include "contacts/vcard.h"

#include <algorithm>
#include <initializer_list>

#include "contacts/contact_tree.h"
#include "hex_digit.h"

namespace vcard {
namespace {

// Counted in bytes, without the line break.
constexpr size_t kFoldOctets = 75;

// Changes ASCII letters only, whatever the locale, so UTF-8 bytes pass through unharmed.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return out;
}

bool IEquals(std::string_view a, std::string_view b) { return ContactTree::CompareNoCase(a, b) == 0; }

// The views point into `text`, which must outlive them. Both LF and CRLF end a line, and a final
// line break adds no empty line.
std::vector<std::string_view> PhysicalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Joins folded lines (a leading blank or tab) and quoted-printable soft breaks (a trailing "=").
// Whether a line is quoted-printable is read once from its name and parameters, when its first
// colon arrives; each piece of a line is searched once, so long lines cost linear time.
std::vector<std::string> LogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    bool softBreak = false;
    bool quotedPrintable = false;
    size_t searchedForColon = std::string::npos;  // npos: the colon was found
    for (std::string_view line : PhysicalLines(text)) {
        // A blank at the very start of the text has no line to continue, so it opens a new one.
        if (!lines.empty() && (softBreak || (!line.empty() && (line[0] == ' ' || line[0] == '\t')))) {
            // The "=" that marked the break has to go before the next piece is appended. After a
            // soft break a leading blank is part of the data and stays; in a folded line it is
            // only the marker and is removed.
            if (softBreak) lines.back().pop_back();
            lines.back() += softBreak ? line : line.substr(1);
        } else {
            lines.emplace_back(line);
            quotedPrintable = false;
            searchedForColon = 0;
        }
        const std::string& current = lines.back();
        if (searchedForColon != std::string::npos) {
            size_t colon = current.find(':', std::min(searchedForColon, current.size()));
            // Remembers how far this line has been searched, so that a continuation is searched
            // only from its own start.
            searchedForColon = colon == std::string::npos ? current.size() : std::string::npos;
            if (colon != std::string::npos)
                quotedPrintable = Lower(std::string_view(current).substr(0, colon)).find("quoted-printable") != std::string::npos;
        }
        // Limited to quoted-printable lines: a base64 value may end in "=" as padding and must not
        // swallow the next line.
        softBreak = quotedPrintable && !current.empty() && current.back() == '=';
    }
    return lines;
}

// Splits at `separator` outside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
    // Returns at least one part, even for empty text, and leaves the quotes in the parts. Split at
    // ":", the line TEL;X="a:b":1 gives two parts, not three.
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Splits a text value at unescaped `separator` (none for NUL) and resolves the escapes.
std::vector<std::string> SplitValue(std::string_view value, char separator) {
    // Starts with one empty part, so callers may use the first part without a check. Split at ";",
    // the value Lee\;Ann;Bo gives "Lee;Ann" and "Bo".
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash at the very end has nothing to escape and is kept as an ordinary character.
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            parts.back() += (next == 'n' || next == 'N') ? '\n' : next;
        } else if (separator != '\0' && c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string Unescape(std::string_view value) { return SplitValue(value, '\0').front(); }

std::string DecodeQuotedPrintable(std::string_view value) {
    using platform::HexDigit;
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // "=C3=A9" becomes the two bytes of "é". An "=" without two hex digits behind it is copied
        // as it stands.
        if (value[i] == '=' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
            out += char(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Turns line breaks and tabs into blanks and trims both ends, but keeps runs of blanks inside.
// Text of nothing but blanks becomes empty.
std::string OneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct ContentLine {
    std::string name;  // lower case, group removed
    std::vector<std::string> types;
    bool quotedPrintable = false;
    std::string value;
};

// Fills `out` from one logical line; false means there is no colon outside quotes. The line
// item1.TEL;TYPE=CELL:+1 gives the name "tel", the type "cell" and the value "+1". Parse reuses
// one ContentLine, so types and the encoding flag are cleared here. After a false return the old
// contents remain and must not be used.
bool ParseLine(const std::string& line, ContentLine& out) {
    std::vector<std::string_view> head = SplitOutsideQuotes(line, ':');
    if (head.size() < 2) return false;
    // The first part begins the line, so its length is the colon's position. The value is taken
    // from the line itself, because it may hold more colons, as in "tel:+1".
    size_t colon = head[0].size();
    std::vector<std::string_view> params = SplitOutsideQuotes(head[0], ';');
    std::string_view name = params[0];
    if (size_t dot = name.find('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    out.name = Lower(name);
    out.types.clear();
    out.quotedPrintable = false;
    for (size_t i = 1; i < params.size(); ++i) {
        std::string_view param = params[i];
        size_t eq = param.find('=');
        std::string key = Lower(param.substr(0, eq));
        // A parameter without "=", as in the older form TEL;CELL, counts as a type.
        std::string value = eq == std::string_view::npos ? key : Lower(param.substr(eq + 1));
        // The quotes must go before the split at commas, so that "work,voice" yields two types.
        std::erase(value, '"');
        if (eq == std::string_view::npos || key == "type") {
            for (std::string_view t : SplitOutsideQuotes(value, ',')) out.types.emplace_back(t);
        } else if (key == "encoding" && value == "quoted-printable") {
            out.quotedPrintable = true;
        }
    }
    out.value = line.substr(colon + 1);
    if (out.quotedPrintable) out.value = DecodeQuotedPrintable(out.value);
    return true;
}

bool HasType(const ContentLine& line, std::initializer_list<const char*> names) {
    for (const std::string& t : line.types)
        for (const char* n : names)
            if (t == n) return true;
    return false;
}

// Puts a number into the first free slot that suits its types. Fax and pager numbers are left out
// even if they carry another type as well.
void PlaceNumber(ContactDetails& details, const ContentLine& line) {
    if (HasType(line, {"fax", "pager"})) return;
    std::string number = Unescape(line.value);
    if (number.size() > 4 && IEquals(std::string_view(number).substr(0, 4), "tel:")) {
        // Drops the scheme and the URI parameters: "tel:+1-555;ext=5" leaves "+1-555".
        number = number.substr(4);
        number = number.substr(0, number.find(';'));
    }
    number = OneLine(number);
    if (number.empty()) return;
    std::vector<size_t> order;
    // The first match wins, so a number marked both cell and work goes to the mobile slot.
    if (HasType(line, {"cell", "mobile", "iphone"})) order = {kMobile, kOther};
    else if (HasType(line, {"home"})) order = {kHome, kHome2};
    else if (HasType(line, {"work"})) order = {kBusiness, kBusiness2};
    else order = {kOther};
    // Every slot follows as a fallback. Repeats do no harm, as a filled slot is passed over. A
    // third home number finds both home slots taken and goes to kOther; with all six filled, the
    // number is dropped.
    for (size_t slot : {kOther, kHome2, kBusiness2, kHome, kBusiness, kMobile}) order.push_back(slot);
    for (size_t slot : order) {
        if (details[slot].empty()) {
            details[slot] = number;
            return;
        }
    }
}

// Undoes what SplitValue resolves: backslash, comma, semicolon and line feed are escaped. Carriage
// returns are left out, so CRLF becomes a single \n escape.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ',' || c == ';') out += '\\';
        if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}

void AppendFolded(std::string& out, std::string_view line) {
    size_t limit = kFoldOctets;
    while (line.size() > limit) {
        // The loop condition guarantees that line[cut] exists. A plain 200-byte line is cut into
        // 75, 74 and 51 bytes; with its leading blank the second piece fills 75 again.
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        if (cut == 0) cut = limit;  // no character starts in reach (not UTF-8): cut the bytes, never loop
        out.append(line.substr(0, cut)).append("\r\n ");
        line.remove_prefix(cut);
        limit = kFoldOctets - 1;  // the continuation's leading blank counts
    }
    out.append(line).append("\r\n");
}

}  // namespace

std::vector<ContactDetails> Parse(std::string_view text) {
    std::vector<ContactDetails> cards;
    bool inCard = false;
    ContactDetails details;
    std::string formatted, organisation;
    ContentLine line;
    for (const std::string& raw : LogicalLines(text)) {
        if (!ParseLine(raw, line)) continue;
        // Tested before inCard, so a BEGIN inside an unfinished card discards that card and starts
        // afresh. A card without END is not returned.
        if (line.name == "begin" && IEquals(OneLine(line.value), "vcard")) {
            inCard = true;
            details = {};
            formatted.clear();
            organisation.clear();
        } else if (!inCard) {
            continue;
        } else if (line.name == "end") {
            inCard = false;
            // The fallback waits for END because FN, N and ORG may come in any order. The whole
            // formatted name goes into the first-name field, undivided.
            if (details[kFirstName].empty() && details[kLastName].empty())
                details[kFirstName] = !formatted.empty() ? formatted : organisation;
            if (details[kFirstName].empty() && details[kLastName].empty()) continue;
            details[kDisplayName] = details[kFirstName] + " " + details[kLastName];
            cards.push_back(details);
        } else if (line.name == "n") {
            // The last name comes first and the first name second; further components are ignored.
            std::vector<std::string> parts = SplitValue(line.value, ';');
            details[kLastName] = OneLine(parts[0]);
            if (parts.size() > 1) details[kFirstName] = OneLine(parts[1]);
        } else if (line.name == "fn") {
            formatted = OneLine(Unescape(line.value));
        } else if (line.name == "org") {
            // Only the first component, the organisation itself, is kept; its units are dropped.
            organisation = OneLine(SplitValue(line.value, ';').front());
            details[kCompany] = organisation;
        } else if (line.name == "tel") {
            PlaceNumber(details, line);
        }
    }
    return cards;
}

std::string Write(const ContactDetails& details) {
    std::string out = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    // Trimming removes the joining blank when one of the names is empty, and leaves nothing when
    // both are, which selects the display name.
    std::string formatted = OneLine(details[kFirstName] + " " + details[kLastName]);
    AppendFolded(out, "FN:" + Escape(formatted.empty() ? details[kDisplayName] : formatted));
    // The parts are escaped one by one, so that the semicolons between the five components stay
    // separators.
    AppendFolded(out, "N:" + Escape(details[kLastName]) + ";" + Escape(details[kFirstName]) + ";;;");
    if (!details[kCompany].empty()) AppendFolded(out, "ORG:" + Escape(details[kCompany]));
    const std::pair<size_t, const char*> numbers[] = {
        {kBusiness, "work,voice"}, {kBusiness2, "work,voice"}, {kHome, "home,voice"},
        {kHome2, "home,voice"},    {kMobile, "cell"},          {kOther, "voice"},
    };
    // The order matters on reading back: of two "work,voice" lines, the first fills kBusiness and
    // the second kBusiness2. A plain "voice" matches no typed slot and lands in kOther.
    for (const auto& [index, types] : numbers)
        if (!details[index].empty())
            AppendFolded(out, std::string("TEL;TYPE=\"") + types + "\";VALUE=text:" + Escape(details[index]));
    return out + "END:VCARD\r\n";
}

}  // namespace vcard
