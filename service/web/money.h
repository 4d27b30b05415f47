#pragma once
// Amounts as exact ten-thousandths of a currency unit, and their decimal text.
#include <optional>
#include <string>
#include <string_view>

#include "account_db.h"

namespace service {

inline constexpr Money kMoneyUnit = 10000;

// "5", "5.5", "-0.0125": at most four decimals, a sign only in front. Nothing for anything else.
std::optional<Money> ParseMoney(std::string_view text);
// Two decimals at least, four at most, trailing zeros beyond two dropped: 5.00, 0.0125.
std::string FormatMoney(Money amount);

}  // namespace service
