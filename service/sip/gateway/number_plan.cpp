/*
 * Validates the SIP user parts of a call and looks up how the call is to be answered. The gateway
 * takes the number through DialledNumber before handing it to PlanFor, which compares the whole
 * text, plus sign included. ParseCaller splits the caller's name for the card check. The only
 * shared data is a constant table.
 */
#include "number_plan.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace gateway {

namespace {

struct Entry {
    std::string_view number;
    Plan plan;
};

constexpr std::array kPlans{
    Entry{"+442079460000", {Answer::AtOnce, 0}},
    Entry{"+442079460001", {Answer::RingThenAnswer, 3000}},
    Entry{"+442079460180", {Answer::RingForever, 0}},
    Entry{"+442079460183", {Answer::EarlyMediaThenAnswer, 2000}},
    Entry{"+442079460486", {Answer::Busy, 0}},
    Entry{"+442079460404", {Answer::NotFound, 0}},
};

bool AllDigits(std::string_view text)
{
    // An empty text must be refused here, since all_of is true for an empty range.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool AllAlphanumeric(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

Plan PlanFor(std::string_view dialled)
{
    for (const Entry& entry : kPlans) {
        if (entry.number == dialled) return entry.plan;
    }
    return {Answer::AtOnce, 0};
}

std::optional<std::string> DialledNumber(std::string_view userPart)
{
    if (userPart.size() < 2 || userPart.front() != '+' || !AllDigits(userPart.substr(1)))
        return std::nullopt;
    return std::string(userPart);
}

std::optional<Caller> ParseCaller(std::string_view userPart)
{
    constexpr std::string_view kSuffix = "_P";
    if (userPart.size() <= kSuffix.size() || !userPart.ends_with(kSuffix)) return std::nullopt;
    std::string_view rest = userPart.substr(0, userPart.size() - kSuffix.size());
    // "1234_ab9_P" gives account 1234 and PIN ab9; "1234_P" has no separator left and fails. A
    // further underscore lands in the PIN, which AllAlphanumeric refuses.
    const size_t separator = rest.find('_');
    if (separator == std::string_view::npos) return std::nullopt;
    std::string_view account = rest.substr(0, separator);
    std::string_view pin = rest.substr(separator + 1);
    if (!AllDigits(account) || !AllAlphanumeric(pin)) return std::nullopt;
    return Caller{std::string(account), std::string(pin)};
}

}  // namespace gateway
