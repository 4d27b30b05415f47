#include "core/user_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

constexpr size_t kMaxEventText = 255;

// The account number becomes part of a file name: keep it inside "Logs".
std::string FileNamePart(std::string_view account)
{
    std::string part(account);
    for (char& c : part)
        if (c == '/')
            c = '_';
    return part;
}

}  // namespace

void WriteUserLogText(std::string_view account, std::string_view text, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char clock[16];
    char date[32];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::strftime(date, sizeof date, "_%y_%m_%d.txt", &local);

    ::mkdir("Logs", 0777);
    std::string path = "Logs/" + FileNamePart(account) + date;
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        return;
    // The lines end in CR LF, as the files have always been written.
    std::string line = std::string(clock) + "," + std::string(text.substr(0, kMaxEventText)) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void WriteUserLog(std::string_view account, const char* format, ...)
{
    char text[kMaxEventText + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteUserLogText(account, text, std::time(nullptr));
}
