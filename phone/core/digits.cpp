/*
 * Filters text down to its ASCII digits in their order: "+49 (0)30" gives "49030".
 */
#include "core/digits.h"

#include <algorithm>
#include <iterator>

std::string KeepDigits(std::string_view text)
{
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c >= '0' && c <= '9'; });
    return digits;
}
