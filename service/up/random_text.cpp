#include "random_text.h"

#include <sys/random.h>

#include <string_view>

namespace up {

std::optional<std::string> RandomText(size_t count)
{
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    while (text.size() < count) {
        unsigned char bytes[64];
        const ssize_t got = getrandom(bytes, sizeof bytes, 0);
        if (got <= 0) return std::nullopt;
        // 248 is the largest multiple of 62 below 256: no letter comes up more often than another.
        for (ssize_t i = 0; i < got && text.size() < count; ++i)
            if (bytes[i] < 248) text.push_back(kAlphabet[bytes[i] % kAlphabet.size()]);
    }
    return text;
}

}  // namespace up
