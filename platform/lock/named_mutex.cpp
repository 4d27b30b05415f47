#include "lock/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ipc/runtime_folder.h"

namespace platform {

NamedMutex::NamedMutex(const std::string& name) {
    const std::string folder = ipc::RuntimeFolder();
    if (folder.empty() || name.empty()) return;
    const std::string path = folder + "/" + ipc::EscapeFileName(name) + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The lock belongs to the open file, so it ends with the process however that ends. The
    // file itself stays: removing it would let a later start lock a fresh file beside a holder.
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

NamedMutex::~NamedMutex() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform
