// ostrilo beside a logged-on vellicor while another program holds the settings database locked
// for 10 seconds: the user adds a contact, dials its number, adds it to speed dial, changes the
// view and closes the phone book, all from the keyboard during the lock. Every step answers at
// once; the phone gets the dialled number once it can read it, and every value the phone book
// wrote is in the database afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "local_service.h"
#include "registry/registry.h"
#include "support/logged_on_phone.h"
#include "support/private_x_server.h"
#include "support/settings_lock.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::reg::Hive;
using platform::reg::Key;

constexpr const char* kPhoneBookKey = "Software\\Zephlin\\Pelmora\\AddIns\\Phone Book";
constexpr const char* kSpeedDialKey = "Software\\Zephlin\\Pelmora\\AddIns\\Speed Dial Manager";
constexpr const char* kCallListKey = "Software\\Zephlin\\Pelmora\\Call List";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// ostrilo on an X display of its own, talking to the phone through the phone's runtime folder,
// and a user at its keyboard (xdotool).
class PhoneBookProgram {
public:
    PhoneBookProgram(const std::string& folder, const std::string& runtime) {
        up::SpawnOptions spawn;
        spawn.argv = {OSTRILO_PROGRAM};
        spawn.extraEnvironment = {"DISPLAY=" + display_.display(), "XDG_RUNTIME_DIR=" + runtime};
        spawn.outputFile = folder + "/ostrilo.log";
        process_ = up::ChildProcess::Spawn(spawn, nullptr);
    }

    bool running() { return process_ && !process_->Poll(); }
    std::optional<int> Exit(Clock::duration within) {
        for (auto end = Clock::now() + within; Clock::now() < end; std::this_thread::sleep_for(50ms))
            if (std::optional<int> status = process_->Poll()) return status;
        return std::nullopt;
    }

    // Its windows on screen, oldest first.
    std::vector<std::string> Windows() const {
        std::vector<std::string> windows;
        const std::string listing = Output("DISPLAY=" + display_.display() + " xdotool search --onlyvisible --pid " +
                                           std::to_string(process_->pid()) + " 2>/dev/null");
        for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
            windows.push_back(listing.substr(start, end - start));
        return windows;
    }
    // Waits (at most 20 s) until a window not in `known` shows; that window, empty when none did.
    std::string NewWindow(const std::vector<std::string>& known) const {
        for (int i = 0; i < 400; ++i) {
            for (const std::string& window : Windows())
                if (std::find(known.begin(), known.end(), window) == known.end()) return window;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
    // Waits (at most 20 s) until exactly these windows show.
    bool Showing(const std::vector<std::string>& windows) const {
        for (int i = 0; i < 400; ++i) {
            if (Windows() == windows) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // xdotool's key names, or text to type with "type:" in front, pressed on that window.
    bool Press(const std::string& window, const std::string& keys) const {
        std::string command = "DISPLAY=" + display_.display() + " xdotool windowfocus --sync " + window + " ";
        command += keys.starts_with("type:") ? "type '" + keys.substr(5) + "'" : "key " + keys;
        return std::system(command.c_str()) == 0;
    }

private:
    PrivateXServer display_;
    std::optional<up::ChildProcess> process_;
};

class PhoneBookLockedSettings : public LocalServiceSuite<PhoneBookLockedSettings> {};

TEST_F(PhoneBookLockedSettings, EveryStepAnswersAtOnceTheDialledNumberReachesThePhoneAndNoSettingIsLost) {
    const std::string folder = service_->stateDir() + "/phone";
    SettingsStore::WriteInt("Settings", "DisplayPopups", 0);
    LoggedOnPhone phone(VELLICOR_PROGRAM, folder);
    ASSERT_TRUE(phone.loggedOn()) << phone.failure();
    const std::filesystem::path contacts = std::filesystem::path(getenv("HOME")) / "Contacts";
    std::filesystem::create_directories(contacts);

    PhoneBookProgram book(folder, phone.runtime());
    const std::string main = book.NewWindow({});
    ASSERT_FALSE(main.empty()) << "the phone book did not show";
    ASSERT_TRUE(Key::Create(Hive::CurrentUser, kPhoneBookKey)->SetDword("S0", 1));
    platform::reg::ResetConnections();

    SettingsLock other;
    ASSERT_TRUE(other.holding());
    const auto locked = Clock::now();
    // Each step: keys, then the window the step opens (or the main window alone again); the
    // longest wait for one is kept.
    Clock::duration longest{};
    auto timed = [&longest](auto step) {
        const auto start = Clock::now();
        auto result = step();
        longest = std::max(longest, Clock::now() - start);
        return result;
    };
    auto backToMain = [&] { return timed([&] { return book.Showing({main}); }); };
    // A menu's item; the window it opens, or none when it opens none.
    auto menuCommand = [&](const std::string& menuKey, const std::string& itemKey, bool opensWindow = true) {
        EXPECT_TRUE(book.Press(main, menuKey));
        const std::string menu = timed([&] { return book.NewWindow({main}); });
        EXPECT_FALSE(menu.empty()) << menuKey;
        EXPECT_TRUE(book.Press(menu, itemKey));
        if (!opensWindow) return backToMain() ? std::string() : menu;
        return timed([&] { return book.NewWindow({main, menu}); });
    };

    // A new contact with a business number.
    const std::string details = menuCommand("alt+f", "n");
    ASSERT_FALSE(details.empty()) << "no contact dialog";
    for (const char* keys : {"type:Ada", "Tab", "type:Lovelace", "Tab Tab", "type:+442079460000", "Return"})
        EXPECT_TRUE(book.Press(details, keys));
    ASSERT_TRUE(backToMain());
    // Its number dialled from the popup (Dial, Call Contact).
    const std::string numbers = menuCommand("alt+d", "c");
    ASSERT_FALSE(numbers.empty()) << "no number popup";
    EXPECT_TRUE(book.Press(numbers, "Down Return"));
    ASSERT_TRUE(backToMain());
    const auto dialled = Clock::now();
    // And added to speed dial (Dial, Add Speed Dial Entry For Contact): the message saying so.
    const std::string speedDial = menuCommand("alt+d", "a");
    ASSERT_FALSE(speedDial.empty()) << "no number popup";
    EXPECT_TRUE(book.Press(speedDial, "Down Return"));
    const std::string added = timed([&] { return book.NewWindow({main, speedDial}); });
    ASSERT_FALSE(added.empty()) << "no message of the added speed dial entry";
    EXPECT_TRUE(book.Press(added, "Return"));
    ASSERT_TRUE(backToMain());
    // First name first (View), then closed with Escape.
    EXPECT_TRUE(menuCommand("alt+v", "f", false).empty()) << "the menu stayed open";
    EXPECT_TRUE(book.Press(main, "Escape"));
    EXPECT_TRUE(timed([&] { return book.Showing({}); })) << "the window did not close";

    std::printf("lock held %.1f s so far; the longest step took %.2f s\n", Seconds(Clock::now() - locked),
                Seconds(longest));
    EXPECT_LT(longest, 2s) << "the window waited for the lock";
    ASSERT_LT(Clock::now() - locked, 10s) << "the steps outlasted the lock; a slower machine needs a longer one";
    // Closed, it waits for its settings and for the hand-over of the number.
    EXPECT_TRUE(book.running());
    std::this_thread::sleep_until(locked + 10s);
    ASSERT_LT(Clock::now() - dialled, std::chrono::seconds(10)) << "the hand-over gave up before the lock ended";
    ASSERT_TRUE(other.Release());
    const auto released = Clock::now();
    EXPECT_EQ(book.Exit(15s), std::optional<int>(0));
    std::printf("the phone book ended %.2f s after the lock\n", Seconds(Clock::now() - released));

    // The phone read the number once it was written, and calls it (the hand-over asks it to).
    std::string state;
    for (int i = 0; i < 100; ++i) {
        state = Output("XDG_RUNTIME_DIR='" + phone.runtime() + "' timeout 20 '" PELMORA_CTL_PROGRAM "' bind state");
        if (state.find("number=442079460000") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(state.find("number=442079460000"), std::string::npos) << state;

    platform::reg::ResetConnections();
    EXPECT_EQ(Key::Open(Hive::CurrentUser, kCallListKey)->GetString("FA"), "") << "the speed-dial notice's, after the number";
    std::optional<Key> speedDialKey = Key::Open(Hive::CurrentUser, kSpeedDialKey);
    ASSERT_TRUE(speedDialKey);
    EXPECT_EQ(speedDialKey->GetString("Nu0"), "+442079460000;Ada Lovelace - Business");
    std::optional<Key> options = Key::Open(Hive::CurrentUser, kPhoneBookKey);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->GetDword("S0"), 0u) << "first name first";
    for (const char* name : {"X", "Y", "CX", "CY", "S1", "Contacts"}) EXPECT_TRUE(options->GetDword(name)) << name;
    EXPECT_EQ(options->GetString("App"), "ostrilo");
    EXPECT_TRUE(std::filesystem::exists(contacts / "Lovelace, Ada.contact"));
    const std::string log = Output("cat '" + folder + "/ostrilo.log'");
    EXPECT_EQ(log.find("not saved"), std::string::npos) << log;

    kill(phone.pid(), SIGTERM);
    for (int i = 0; i < 150 && kill(phone.pid(), 0) == 0; ++i) std::this_thread::sleep_for(100ms);
}

}  // namespace
