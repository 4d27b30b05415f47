#pragma once
// Another program holding the settings hive's write lock: sqlite3 in an exclusive transaction on
// the HKCU database of this process's settings folder, until Release or the end of the object.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "registry/registry.h"

class SettingsLock {
public:
    SettingsLock()
    {
        const std::string database = platform::reg::SettingsFolder() + "/HKCU.db";
        const std::string mark = platform::reg::SettingsFolder() + "/locked";
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            close(in[1]);
            execlp("sqlite3", "sqlite3", "-batch", database.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        input_ = in[1];
        // The query after BEGIN writes the mark file once the lock is taken (its output is
        // buffered until the file is closed).
        const std::string begin = "BEGIN EXCLUSIVE;\n.output " + mark + "\nSELECT 'locked';\n.output stdout\n";
        if (pid_ < 0 || write(input_, begin.data(), begin.size()) != static_cast<ssize_t>(begin.size()))
            return;
        for (int i = 0; i < 500 && !holding_; ++i) {
            std::ifstream in(mark);
            std::string line;
            holding_ = std::getline(in, line) && line == "locked";
            if (!holding_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        unlink(mark.c_str());
    }
    ~SettingsLock() { Release(); }

    bool holding() const { return holding_; }
    // Ends the transaction and the program; true when it ended well.
    bool Release()
    {
        if (pid_ <= 0)
            return false;
        const std::string end = "COMMIT;\n";
        bool ended = write(input_, end.data(), end.size()) == static_cast<ssize_t>(end.size());
        close(input_);
        int status = 0;
        ended = waitpid(pid_, &status, 0) == pid_ && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return ended;
    }

private:
    int input_ = -1;
    pid_t pid_ = -1;
    bool holding_ = false;
};

