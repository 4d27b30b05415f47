/*
 * Cleans up a number as entered and turns a number into the string to dial. Building decides by
 * the leading prefix whether the number is international, national or neither, then puts a '+' in
 * front; addresses pass unchanged or are ignored, and numbers too short are rejected. Both steps
 * compare plain text with the codes passed in and keep no state.
 */
#include "numbers/dialing_rules.h"

#include <algorithm>

#include "core/phone_settings.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

void Trim(std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    // For blank text the backward search ends at the beginning and the forward one at the end, so
    // first < last fails and the result is empty.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    text = first < last ? std::string(first, last) : std::string();
}

// Each "..." pair goes, an unpaired quote stays; one pass, so a pasted megabyte stays quick.
void RemoveQuotedText(std::string& number) {
    std::string kept;
    size_t from = 0;
    for (size_t open = number.find('"'); open != std::string::npos; open = number.find('"', from)) {
        const size_t close = number.find('"', open + 1);
        if (close == std::string::npos) break;
        kept.append(number, from, open - from);
        from = close + 1;
    }
    // A closed pair puts from at 2 or more, so 0 means that nothing was removed.
    if (from == 0) return;
    kept.append(number, from);
    number = std::move(kept);
}

// "+44 (0) 20": the national prefix in brackets right after the international form goes.
void RemoveBracketedNationalPrefix(std::string& number, std::string_view nationalPrefix) {
    const size_t open = number.find('(');
    if (open == std::string::npos) return;
    const size_t close = number.find(')', open);
    if (close == std::string::npos || close <= open) return;
    // The prefix must follow the bracket directly. An empty prefix is found at the bracket itself,
    // so nothing is erased.
    if (number.find(nationalPrefix, open) == open + 1) number.erase(open + 1, nationalPrefix.size());
}

DialStringResult Rejected() {
    DialStringResult result;
    result.rejected = true;
    return result;
}

}  // namespace

void NormaliseEnteredNumber(std::string& number, std::string_view internationalPrefix,
                            std::string_view nationalPrefix) {
    Trim(number);
    if (number.empty()) return;
    // With the prefixes "00" and "0", "+44 (0) 20" becomes "00+44 (0) 20", then "00+44 () 20" and
    // finally "004420".
    if (number.front() == '+') number.insert(0, internationalPrefix);
    RemoveQuotedText(number);
    if (number.starts_with(internationalPrefix)) RemoveBracketedNationalPrefix(number, nationalPrefix);
    number = KeepDigits(number);
}

bool IsAddressNumber(std::string_view number) { return std::count(number.begin(), number.end(), '.') == 3; }

DialStringResult BuildDialString(std::string_view number, const DialingCodes& codes) {
    std::string dialed(number);
    if (IsAddressNumber(dialed)) {
        DialStringResult result;
        if (codes.ipDialing) result.dialedNumber = dialed;
        else result.ignored = true;
        return result;
    }
    // Swapping '+' for the stored prefix lets "+4420" and "004420" take the same path below.
    if (dialed.starts_with('+')) dialed.replace(0, 1, codes.internationalPrefix);

    // The international prefix is tested first because the national one may be its beginning: with
    // "00" and "0", "004420" would otherwise count as national.
    if (dialed.starts_with(codes.internationalPrefix)) {
        dialed.erase(0, codes.internationalPrefix.size());
    } else if (dialed.starts_with(codes.nationalPrefix)) {
        // With country code "44" and prefix "0", "0201234567" becomes "44201234567".
        dialed.replace(0, codes.nationalPrefix.size(), codes.countryCode);
    } else if (codes.countryCode == "52" && (dialed.starts_with("044") || dialed.starts_with("045"))) {
        // Mexican mobile numbers: the 044/045 access code becomes the mobile digit 1.
        dialed.replace(0, 3, std::string(codes.countryCode) + "1");
    } else {
        // Taken as international without a prefix.
        if (dialed.starts_with("00")) dialed.erase(0, 2);
        if (dialed.starts_with("011")) dialed.erase(0, 3);
        // Three digits pass as a short number: "112" goes on, while "1234" is rejected.
        if (dialed.size() < 6 && dialed.size() != 3) return Rejected();
    }
    // Nothing left after the prefix: "+" alone cannot be dialled.
    if (dialed.empty()) return Rejected();

    DialStringResult result;
    // The length is taken before the '+' is added, so "112" is dialled as "+112" without a rate
    // session.
    result.startRateSession = dialed.size() != 3;
    result.dialedNumber = "+" + dialed;
    return result;
}

DialStringResult BuildDialString(std::string_view number, const PhoneSettings& settings) {
    return BuildDialString(number, DialingCodes{settings.internationalPrefix, settings.nationalPrefix,
                                                settings.countryCode, settings.ipDialing});
}
