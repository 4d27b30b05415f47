// The key in a real Secret Service: a private session bus and gnome-keyring started for the test.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protect/protect.h"
#include "support/private_home.h"

// POSIX leaves this declaration to the program. Spawn passes it on, so the children start with the
// environment this process has at that moment.
extern char** environ;

namespace {

bool OnPath(const std::string& program) {
    const char* path = getenv("PATH");
    std::string_view rest(path ? path : "");
    while (!rest.empty()) {
        // For the last folder find gives npos and substr takes the rest. The min then keeps the
        // removal within bounds: in "/bin:/usr/bin" the first round drops 5 characters, the second
        // 8 and not 9.
        const auto folder = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
        if (access((std::string(folder) + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Starts a program with its standard input and output on pipes; answers its pid.
pid_t Spawn(const std::vector<std::string>& arguments, int& input, int& output) {
    // Index 0 of a pipe is its reading end and index 1 its writing end. The child gets in[0] and
    // out[1]; the caller keeps in[1] and out[0].
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child must not keep the caller's ends. With its own copy of in[1] open, it would never
    // see end of file on its standard input after the caller closes that pipe.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The pointers refer to the strings in arguments, which live until the call is over. The list
    // has to end with a null pointer.
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp reports failure through a nonzero return value, and a failed start is passed on
    // to the caller as pid -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closes the child's ends in this process. If out[1] stayed open here, reading the output
    // would block instead of ending once the child has exited.
    close(in[0]);
    close(out[1]);
    input = in[1];
    output = out[0];
    return pid;
}

void Stop(pid_t pid) {
    // Spawn answers -1 on failure, and kill with 0 or -1 would signal a whole process group or
    // every process it may reach.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Collects the exit status, so no zombie remains and the program is gone before the caller
    // goes on.
    waitpid(pid, nullptr, 0);
}

// Waits (at most five seconds) until the Secret Service owns its name on the bus.
bool WaitForSecretService() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool appeared = false;
    // If the name is already owned, GIO still calls the handler once the loop runs, so a service
    // that came up before the watch began is not missed.
    const guint watch = g_bus_watch_name_on_connection(
        bus, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<GMainLoop*>(data)); },
        nullptr, loop, nullptr);
    // Continuing keeps the source registered after it has fired, so the g_source_remove below
    // finds it whether the loop ended by the name or by the timeout.
    const guint timeout = g_timeout_add(5000, [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_CONTINUE;
    }, loop);
    g_main_loop_run(loop);
    g_source_remove(timeout);
    // The loop ends the same way in both cases, so the bus itself is asked who won. A failed call
    // gives null and counts as not appeared.
    GVariant* owner = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (owner) {
        gboolean has = FALSE;
        g_variant_get(owner, "(b)", &has);
        appeared = has;
        g_variant_unref(owner);
    }
    // The watch goes first because its callback holds a pointer to the loop that is released next.
    g_bus_unwatch_name(watch);
    g_main_loop_unref(loop);
    g_object_unref(bus);
    return appeared;
}

}  // namespace

TEST(ProtectKeyring, KeyLivesInTheSecretServiceWhenOneRuns) {
    if (!OnPath("dbus-daemon") || !OnPath("gnome-keyring-daemon")) GTEST_SKIP() << "no dbus-daemon or gnome-keyring";
    PrivateHome home;
    const auto keyFile = home.data() / "Zephlin" / "protection.key";
    // Protected while no keyring ran: must stay readable once the key moves into the keyring.
    const std::string earlier = *platform::protect::Protect("earlier");

    // A bus without service activation, so nothing but our keyring answers for secrets.
    const auto config = home.root() / "bus.conf";
    // The temporary stream is closed at the end of this statement, so the configuration is
    // complete before dbus-daemon starts and reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (home.runtime() / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    int busInput = -1, busOutput = -1;
    const pid_t bus = Spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                            busInput, busOutput);
    ASSERT_GT(bus, 0);
    char address[512] = {};
    // Blocks until the daemon prints its address, which also serves as the wait for the bus to
    // come up. The output ends with a newline, which n - 1 cuts off below.
    const ssize_t n = read(busOutput, address, sizeof address - 1);
    ASSERT_GT(n, 0);
    home.Set("DBUS_SESSION_BUS_ADDRESS", std::string(address, static_cast<size_t>(n - 1)));

    int keyringInput = -1, keyringOutput = -1;
    const pid_t keyring = Spawn({"gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"},
                                keyringInput, keyringOutput);
    ASSERT_GT(keyring, 0);
    ASSERT_EQ(write(keyringInput, "test", 4), 4);  // the login keyring's password
    // With --unlock the daemon reads the password from standard input up to end of file, so
    // closing the pipe is what completes it.
    close(keyringInput);
    // The result is kept rather than asserted here, so that both daemons are stopped and the pipes
    // closed before a failure ends the test.
    const bool ready = WaitForSecretService();

    if (ready) {
        const std::string busAddress(address, static_cast<size_t>(n - 1));
        const auto text = platform::protect::Protect("secret");
        ASSERT_TRUE(text);
        EXPECT_EQ(platform::protect::Unprotect(earlier), "earlier") << "the file's key was carried over";

        // A session whose keyring did not answer protects under a key file; still readable later.
        home.Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        // Without the old file, Protect has to make a new key, different from the one in the
        // keyring.
        std::filesystem::remove(keyFile);
        const std::string withoutKeyring = *platform::protect::Protect("no keyring");
        home.Set("DBUS_SESSION_BUS_ADDRESS", busAddress);
        // Two keys are now in play: this text needs the one from the new file, the next one the
        // keyring's. Reading either must not cost access to the other.
        EXPECT_EQ(platform::protect::Unprotect(withoutKeyring), "no keyring");
        EXPECT_EQ(platform::protect::Unprotect(*text), "secret");

        // With the data folder elsewhere the key can only come from the keyring.
        PrivateHome elsewhere;
        elsewhere.Set("DBUS_SESSION_BUS_ADDRESS", busAddress);
        EXPECT_EQ(platform::protect::Unprotect(*text), "secret");
        EXPECT_FALSE(std::filesystem::exists(elsewhere.data() / "Zephlin")) << "no key file while the keyring serves";
    }
    Stop(keyring);
    Stop(bus);
    close(keyringOutput);
    close(busInput);
    close(busOutput);
    ASSERT_TRUE(ready) << "the Secret Service did not start";
}
