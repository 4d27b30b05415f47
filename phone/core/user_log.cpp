#include "core/user_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    // The lines end in CR LF, as the files have always been written.
    std::string line = std::string(clock) + "," + std::string(text.substr(0, kMaxEventText)) + "\r\n";
    // One write; a line the disk had no room for is taken back whole, so no half line is left
    // for the next one to follow.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) && end >= 0)
        (void)!::ftruncate(fd, end);
    ::close(fd);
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
