/*
 * Turns a clicked link into a display number: the scheme is matched and cut off, parameters are
 * dropped, percent escapes are decoded, and NormaliseEnteredNumber does the rest. An argument with
 * another scheme gives nullopt, while a link with nothing after the scheme still goes through the
 * same steps.
 */
#include "numbers/telephone_link.h"

#include <cctype>

#include "numbers/dialing_rules.h"

namespace {

constexpr size_t kMaxDisplayNumber = 42;

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%2B" becomes "+"; a '%' without two hex digits stays as it is.
std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> TelephoneLinkNumber(std::string_view argument, std::string_view internationalPrefix,
                                               std::string_view nationalPrefix)
{
    std::string_view rest;
    if (StartsWithNoCase(argument, "tel:"))
        rest = argument.substr(4);
    else if (StartsWithNoCase(argument, "callto:"))
        rest = argument.substr(7);
    else
        return std::nullopt;
    if (rest.starts_with("//")) rest.remove_prefix(2);
    // Cut before decoding, so an escaped "%3B" in the number is not taken for the ';' that starts
    // the parameters.
    rest = rest.substr(0, rest.find_first_of(";?"));
    std::string number = PercentDecoded(rest);
    NormaliseEnteredNumber(number, internationalPrefix, nationalPrefix);
    // Limited last, because normalising can lengthen the number: "+" may become "00".
    if (number.size() > kMaxDisplayNumber) number.resize(kMaxDisplayNumber);
    return number;
}
