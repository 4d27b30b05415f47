/*
 * Converts between decimal text and whole ten-thousandths using integer arithmetic alone, so no
 * amount is rounded on the way.
 */
#include "money.h"

namespace service {

std::optional<Money> ParseMoney(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    // With at most 12 and 4 digits the result stays below 10^16, which a 64-bit integer holds.
    if (whole.size() > 12 || fraction.size() > 4) return std::nullopt;
    Money value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Each decimal read shrinks the scale: 5.5 gives value 55 and scale 1000, so 55000.
    Money scale = kMoneyUnit;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        scale /= 10;
        value = value * 10 + (c - '0');
    }
    value *= scale;
    return negative ? -value : value;
}

std::string FormatMoney(Money amount)
{
    const bool negative = amount < 0;
    const Money magnitude = negative ? -amount : amount;
    std::string fraction = std::to_string(magnitude % kMoneyUnit);
    // Restores the leading zeros that to_string drops: 125 becomes 0125, so the amount prints as
    // 0.0125.
    fraction.insert(0, 4 - fraction.size(), '0');
    while (fraction.size() > 2 && fraction.back() == '0')
        fraction.pop_back();
    return (negative ? "-" : "") + std::to_string(magnitude / kMoneyUnit) + "." + fraction;
}

}  // namespace service
