#include "registry/reset_notices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "registry/registry.h"

namespace platform::reg {
namespace {

constexpr const char* kNotices = "/reset-notices";

}  // namespace

std::vector<std::string> TakeResetNotices()
{
    const std::string notices = SettingsFolder() + kNotices;
    // Renaming is atomic: of two programs starting together, one takes the notes.
    const std::string taken = notices + ".taken-" + std::to_string(getpid());
    if (std::rename(notices.c_str(), taken.c_str()) != 0)
        return {};
    std::vector<std::string> kept;
    std::ifstream in(taken);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            kept.push_back(line);
    unlink(taken.c_str());
    return kept;
}

std::string ResetNoticeText(const std::string& keptAs)
{
    return "The settings could not be read because their file was damaged, so they were reset. The damaged "
           "file was kept as " +
           keptAs + ".";
}

namespace detail {

void NoteReset(const std::string& folder, const std::string& keptAs)
{
    const std::string line = keptAs + "\n";
    const int fd = open((folder + kNotices).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write of one line: notes of two processes never interleave.
    const ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

}  // namespace detail
}  // namespace platform::reg
