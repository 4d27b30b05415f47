#include "core/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// The characters that end a value and separate options.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// White space as the C library's isspace sees it in the "C" locale.
bool IsWhite(char c)
{
    return IsSeparator(c) || c == '\v';
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The C library's decimal conversion (no digits give 0), clamped instead of overflowing.
int64_t DecimalValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < (int64_t(1) << 40))
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

int32_t Clamp32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t Milliseconds(std::string_view seconds)
{
    return Clamp32(DecimalValue(seconds) * 1000);
}

bool IsValueOption(char letter)
{
    switch (letter) {
    case 'B': case 'C': case 'F': case 'N': case 'P': case 'R': case 'S': case 'U':
        return true;
    default:
        return false;
    }
}

void ApplyOptionFileLine(std::string line, StartParameters& parameters)
{
    for (char& c : line)
        c = Upper(c);
    size_t begin = 0;
    while (begin < line.size() && IsWhite(line[begin]))
        ++begin;
    std::string_view text = std::string_view(line).substr(begin);
    if (text.starts_with("//"))
        return;
    if (text.starts_with("PN=")) {
        std::string_view number = text.substr(3);
        while (!number.empty() && IsWhite(number.front()))
            number.remove_prefix(1);
        while (!number.empty() && IsWhite(number.back()))
            number.remove_suffix(1);
        parameters.startNumber = number;
        return;
    }
    if (text.find("AD") != std::string_view::npos)
        parameters.autoCall = true;
}

}  // namespace

void ParseCommandLine(std::string_view commandLine, StartParameters& parameters, const ErrorMessageBox& showError)
{
    parameters.startAccount.clear();
    parameters.startPin.clear();
    parameters.startNumber.clear();

    size_t pos = 0;
    const size_t end = commandLine.size();
    while (pos < end) {
        if (commandLine[pos] != '/' && commandLine[pos] != '-')
            break;
        ++pos;
        char letter = pos < end ? Upper(commandLine[pos++]) : '\0';
        std::string_view value;
        if (IsValueOption(letter)) {
            size_t start = pos;
            while (pos < end && !IsSeparator(commandLine[pos]))
                ++pos;
            value = commandLine.substr(start, pos - start);
        }
        switch (letter) {
        case 'A': parameters.autoCall = true; break;
        case 'B': parameters.startAccount = value; break;
        case 'C': parameters.talkTime = Milliseconds(value); break;
        case 'D': parameters.endWithoutNetwork = true; break;
        case 'F': ReadOptionFile(std::string(value), parameters); break;
        case 'N': parameters.startNumber = value; break;
        case 'P': parameters.startPin = value; break;
        case 'R': parameters.ringTime = Milliseconds(value); break;
        case 'S': parameters.serviceRetry = Clamp32(DecimalValue(value)); break;
        case 'T': parameters.unattended = true; break;
        case 'U': parameters.attemptTime = Milliseconds(value); break;
        default:
            if (showError)
                showError(kUnrecognizedOptionMessage);
            break;
        }
        // The character that ended the option is stepped over, then the separators after it:
        // "-A-N1" therefore ends after A, and "-N0044 20" stops at the 20.
        if (pos >= end)
            break;
        ++pos;
        while (pos < end && IsSeparator(commandLine[pos]))
            ++pos;
    }
}

void ReadOptionFile(const std::string& fileName, StartParameters& parameters)
{
    constexpr size_t kMaxLine = 1023;
    // An option file is a few lines; a device, a pipe or a huge file must not hold up the start.
    constexpr size_t kMaxFile = 1 << 20;
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "r") : nullptr;
    if (!file) {
        close(fd);
        return;
    }
    std::string line;
    size_t total = 0;
    bool skipRest = false;
    for (int c; total < kMaxFile && (c = std::getc(file)) != EOF; ++total) {
        if (c == '\n') {
            ApplyOptionFileLine(std::move(line), parameters);
            line.clear();
            skipRest = false;
        } else if (line.size() < kMaxLine && !skipRest) {
            // A zero byte ends the line's text, as it ends a C string.
            if (c == '\0')
                skipRest = true;
            else
                line += static_cast<char>(c);
        } else {
            skipRest = true;  // the rest of an over-long line is dropped
        }
    }
    if (!line.empty())
        ApplyOptionFileLine(std::move(line), parameters);
    std::fclose(file);
}
