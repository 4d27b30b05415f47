/*
 * Checks that a named mutex has one owner at a time, inside one process and between processes, and
 * that ownership ends with the object or with its process. Forked children play the other process
 * and report back by exit code or through a pipe. Every test sets up a PrivateHome before it takes
 * a mutex, because the lock files are expected under that home's runtime folder.
 */
#include "lock/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/private_home.h"

using platform::NamedMutex;

namespace {

// Whether a fresh process can take the mutex (answered by its exit code).
bool OtherProcessGets(const std::string& name) {
    const pid_t child = fork();
    // The temporary mutex is still alive when _exit ends the child, so the lock goes with the
    // process. _exit also skips the exit handlers and output buffers copied from the test.
    if (child == 0) _exit(NamedMutex(name).owned() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(NamedMutex, SecondHolderInAnotherProcessIsRefused) {
    PrivateHome home;
    {
        NamedMutex first("Ostrilo Phone Book");
        ASSERT_TRUE(first.owned());
        EXPECT_FALSE(OtherProcessGets("Ostrilo Phone Book"));
        EXPECT_TRUE(OtherProcessGets("Another Name")) << "names are separate";
        EXPECT_FALSE(NamedMutex("Ostrilo Phone Book").owned()) << "refused in the same process too";

        // The file is named after the mutex with each space written as %20.
        const auto lockFile = home.runtime() / "Zephlin" / "Ostrilo%20Phone%20Book.lock";
        ASSERT_TRUE(std::filesystem::exists(lockFile));
        struct stat st {};
        ASSERT_EQ(stat(lockFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(OtherProcessGets("Ostrilo Phone Book")) << "released with its owner";
}

TEST(NamedMutex, LockEndsWithTheProcessThatHeldIt) {
    PrivateHome home;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        NamedMutex mutex("Held");
        const char answer = mutex.owned() ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        pause();  // killed while holding it: no destructor runs
        _exit(0);
    }
    // With the parent's copy of the write end closed, the read below returns 0 instead of blocking
    // if the child dies without writing.
    close(ready[1]);
    char answer = 0;
    // Blocks until the child has tried for the mutex, so the check that follows cannot run too
    // early.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(NamedMutex("Held").owned());

    kill(holder, SIGKILL);
    // kill only sends the signal; waiting makes sure the process has ended before the mutex is
    // tried again.
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(NamedMutex("Held").owned());
}

TEST(NamedMutex, UnusableRuntimeFolderRefusesRatherThanPretends) {
    PrivateHome home;
    // A symbolic link stands where the lock folder would be, and the mutex must then report that
    // it is not owned.
    std::filesystem::create_directory_symlink("/tmp", home.runtime() / "Zephlin");
    EXPECT_FALSE(NamedMutex("Held").owned());
}
