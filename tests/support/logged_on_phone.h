#pragma once
// vellicor itself, started with the demo card on a private X display and logged on through its
// log-on dialog (Enter, from the keyboard), in a folder of its own with its own runtime folder.
// Its call log (administrator mode, user logging on) shows when it has registered.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/settings_store.h"
#include "support/private_x_server.h"

class LoggedOnPhone {
public:
    // program: vellicor's path; folder: where it runs (created).
    LoggedOnPhone(const std::string& program, const std::string& folder) : folder_(folder) {
        namespace fs = std::filesystem;
        SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
        SettingsStore::WriteInt("Settings", "UserLogging", 1);
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
        const fs::path previous = fs::current_path();
        fs::current_path(folder_);
        up::SpawnOptions spawn;
        spawn.argv = {program, "-B123456789012", "-P4321"};
        spawn.extraEnvironment = {"DISPLAY=" + display_.display(), "XDG_RUNTIME_DIR=" + runtime()};
        spawn.outputFile = folder_ + "/output.log";
        process_ = up::ChildProcess::Spawn(spawn, nullptr);
        fs::current_path(previous);
        if (!process_)
            failure_ = "the phone did not start";
        else if (!PressLogOn())
            failure_ = "no log-on dialog to press Enter on (windows seen: " + std::to_string(windowsSeen_) + ")";
        else if (!WaitForLogOn())
            failure_ = "no log-on in the call log after Enter";
        loggedOn_ = failure_.empty();
    }

    bool loggedOn() const { return loggedOn_; }
    // Why the log-on did not happen, with the end of what the phone printed.
    std::string failure() const {
        std::ifstream in(folder_ + "/output.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::string text = failure_ + "; the phone printed:";
        for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) text += "\n" + lines[i];
        return text;
    }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    std::string runtime() const { return folder_ + "/run"; }
    const std::string& folder() const { return folder_; }

    // Logs off through the phone's menu (the menu key, then its last item) and on again through
    // the log-on dialog; true once the phone has logged on a second time.
    bool LogOffAndOn() {
        if (!PressKeys({"Menu"})) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the menu maps after xdotool returns
        return PressKeys({"Up", "Return"}) && PressLogOn() && WaitForLogOn(2);
    }

    // Presses keys (xdotool's key names) on the phone's main window, as a user at the keyboard.
    bool PressKeys(const std::vector<std::string>& keys) const {
        if (mainWindow_.empty()) return false;
        std::string press = "DISPLAY=" + display_.display() + " xdotool windowfocus --sync " + mainWindow_ + " key";
        for (const std::string& key : keys) press += " " + key;
        return std::system(press.c_str()) == 0;
    }

private:
    // The dialog comes up filled in from the command line; Enter presses its Log On. A sanitized
    // build on a busy machine can take many seconds to show it.
    bool PressLogOn() {
        const std::string pid = std::to_string(process_->pid());
        for (int i = 0; i < 300; ++i) {
            const std::string command = "DISPLAY=" + display_.display() + " xdotool search --onlyvisible --pid " + pid;
            FILE* pipe = popen(command.c_str(), "r");
            std::vector<std::string> windows;
            char line[64];
            while (pipe && std::fgets(line, sizeof line, pipe)) windows.emplace_back(line, std::strcspn(line, "\n"));
            if (pipe) pclose(pipe);
            windowsSeen_ = static_cast<int>(windows.size());
            if (windows.size() >= 2) {
                mainWindow_ = windows.front();
                const std::string press =
                    "DISPLAY=" + display_.display() + " xdotool windowfocus --sync " + windows.back() + " key Return";
                return std::system(press.c_str()) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Until the call log holds that many log-ons.
    bool WaitForLogOn(int times = 1) const {
        for (int i = 0; i < 300; ++i) {
            std::error_code ec;
            int seen = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/Logs", ec)) {
                std::ifstream in(entry.path());
                for (std::string line; std::getline(in, line);)
                    if (line.find(",LGI") != std::string::npos && ++seen >= times) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string folder_;
    PrivateXServer display_;
    std::optional<up::ChildProcess> process_;
    std::string mainWindow_;
    int windowsSeen_ = 0;
    std::string failure_;
    bool loggedOn_ = false;
};
