// pelmora-ctl: runs its arguments as one client of the phone's access interface, in order, and
// unbinds when it ends (also on SIGINT and SIGTERM).
#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "integration/access_api.h"

namespace {

using namespace access_api;

// Printed as it stands by --help. The command list here, TakesArgument, KnownCommand and Run
// describe the same set of words, so a new command has to be added to all that apply.
constexpr const char* kUsage = R"(Usage: pelmora-ctl [OPTION]... COMMAND...
Drives the running phone (vellicor) through its access interface. The commands run in order as one
client; a bound client is unbound when pelmora-ctl ends, also on SIGINT and SIGTERM.

Commands:
  bind            bind to the phone; prints its answer: 2 bound, 3 already bound,
                  4 another client is bound, 5 error
  unbind          unbind; prints 1, or 0 when this client was not bound
  query           prints 1 when this client is the bound one, else 0
  keys DIGITS     types each character on the keypad (pressed, then released)
  back            deletes the last character of the number
  number N        puts N into the display; prints 1, or 0 when refused during a call
  call            places the call, or hangs up during one
  hangup          hangs up
  redial          redials the last number (the call follows 1.5 seconds later)
  volume up|down  the speaker two steps louder or softer
  mute, unmute    the microphone (mute only during a call)
  home            opens the service's web server in the browser
  account         opens the account page in the browser
  state           prints "number=<text> in_call=<0|1> muted=<0|1>"
  redial-list     prints the numbers of the redial list, joined by ","
  watch           prints a line per notification until interrupted or the phone closes:
                  "placed", "ended", "state ...", "redial-list ...", and "closed"

Options (for the client record sent after a successful bind):
  --client-flags N  1: call does not hang up; 2: volume commands ignored; 4: '*' while idle
                    calls; 8: '#' while idle calls (add them up)
  --mic NAME        the microphone the phone uses while bound
  --speaker NAME    the speaker the phone uses while bound
  --help            shows this text

The phone ignores commands from a client that is not bound, and all but the client record while
no user is logged on.
Exit status: 0 when every command got an answer, 2 when no phone runs, 1 otherwise.
)";

// One command word with its checked value. argument is empty for the commands that take none.
struct Command {
    std::string name;
    std::string argument;
};

// The client options belong to the whole run, not to a place in it: all words are read before the
// first command runs, so "bind --mic X" and "--mic X bind" do the same.
struct Options {
    // Stays unset unless one of the three client options is given; bind then sends no record at
    // all.
    std::optional<ClientInfo> record;
    std::vector<Command> commands;
};

// Read end, then write end. It is global because a signal handler receives nothing but the signal
// number.
int signalPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions, so this one just writes a byte; the
// notifier in main turns it into a call made from the event loop.
void OnSignal(int) {
    const char byte = 1;
    // The result can be ignored: a write that fails because the pipe is full finds it readable
    // already, which is all the notifier needs.
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

// std::exit does not run the destructors of main's locals. The callers are Parse and the setup
// part of main, so no command has run yet and there is no bind to undo.
[[noreturn]] void Fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "pelmora-ctl: %s\n", message.c_str());
    std::exit(status);
}

// The word after one of these is taken as its value whatever it looks like: "keys --help" types
// the text "--help".
bool TakesArgument(const std::string& name) { return name == "keys" || name == "number" || name == "volume"; }

// Guards the end of Run, where a name that matches nothing else is sent as a volume command.
bool KnownCommand(const std::string& name) {
    for (const char* known : {"bind", "unbind", "query", "keys", "back", "number", "call", "hangup", "redial",
                              "volume", "mute", "unmute", "home", "account", "state", "redial-list", "watch"})
        if (name == known) return true;
    return false;
}

// Checks the complete command line before anything reaches the phone, so a typo in the last
// command keeps the first from running.
Options Parse(int argc, char** argv) {
    Options options;
    // Creates the record at the first client option; later ones fill in the same record, and a
    // repeated option replaces its earlier value.
    auto record = [&]() -> ClientInfo& {
        if (!options.record) options.record.emplace();
        return *options.record;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        const bool option = word == "--client-flags" || word == "--mic" || word == "--speaker";
        if (option || TakesArgument(word)) {
            if (i + 1 >= argc) Fail(word + " needs a value (see --help)");
            const std::string value = argv[++i];
            if (word == "--client-flags") {
                char* end = nullptr;
                // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0: 12, 0x0C and
                // 014 all give flags 4 and 8.
                const unsigned long flags = std::strtoul(value.c_str(), &end, 0);
                // The empty test is needed because end then points at the terminator, as after a
                // good number. The upper limit keeps the cast below from cutting bits off: 256
                // would become 0.
                if (value.empty() || *end != '\0' || flags > 0xFF) Fail("--client-flags takes a number from 0 to 255");
                record().flags = static_cast<uint8_t>(flags);
            } else if (word == "--mic" || word == "--speaker") {
                if (value.size() >= kDeviceNameSize) Fail(word + " takes a name of at most 127 bytes");
                (word == "--mic" ? record().microphone : record().speaker) = value;
            } else {
                // Run relies on this check: it tests for "up" and takes the other case as down.
                if (word == "volume" && value != "up" && value != "down") Fail("volume takes up or down");
                if (word == "number" && value.size() >= kMaxCopyText) Fail("number is too long");
                options.commands.push_back({word, value});
            }
            continue;
        }
        // A misspelled option such as "--mik" ends here too and is reported as an unknown command.
        if (!KnownCommand(word)) Fail("unknown command \"" + word + "\" (see --help)");
        options.commands.push_back({word, {}});
    }
    if (options.commands.empty()) Fail("no command given (see --help)");
    return options;
}

// The prefix marks the lines of watch, "state number=...", while the state command prints the same
// fields without it.
void PrintState(const char* prefix, const PhoneState& state) {
    std::printf("%snumber=%s in_call=%d muted=%d\n", prefix, state.number.c_str(), state.inCall ? 1 : 0,
                state.muted ? 1 : 0);
}

// Prints notifications until the phone closes or the run is interrupted.
void Watch(AccessClient& client) {
    while (auto event = client.NextEvent(-1)) {
        // Bind messages and notifications arrive through the same call, so the message is compared
        // first; the notification codes mean something only after that.
        if (event->message == client.bindMessage()) {
            // Other bind codes print nothing and do not end the watch.
            if (event->code != kBindPhoneClosing) continue;
            std::puts("closed");
            std::fflush(stdout);
            return;
        }
        switch (event->code) {
        case kNotifyCallPlaced: std::puts("placed"); break;
        case kNotifyCallEnded: std::puts("ended"); break;
        case kNotifyState:
            // Data that cannot be decoded gives no line, and the watch goes on.
            if (const auto state = DecodeState(event->data)) PrintState("state ", *state);
            break;
        case kNotifyRedialList:
            if (const auto list = DecodeRedialList(event->data)) std::printf("redial-list %s\n", list->c_str());
            break;
        default: break;
        }
        // Standard output is block-buffered when it is a pipe or file; without the flush a reader
        // would get the lines late.
        std::fflush(stdout);
    }
}

// One command; false when the phone gave no answer.
bool Run(AccessClient& client, const Command& command, const Options& options) {
    const std::string& name = command.name;
    // Success means that an answer came, not that it was a good one: unbind printing 0 still lets
    // the run continue with status 0.
    auto print = [](std::optional<int64_t> answer) {
        if (answer) std::printf("%lld\n", static_cast<long long>(*answer));
        return answer.has_value();
    };
    if (name == "bind") {
        const auto answer = client.Bind();
        if (!answer) return false;
        std::printf("%llu\n", static_cast<unsigned long long>(*answer));
        // The record follows a bind that left this client bound. If the record gets no answer, the
        // command counts as failed although the bind answer is already printed.
        if (client.bound() && options.record) return client.Send(kClientInfo, EncodeClientInfo(*options.record)).has_value();
        return true;
    }
    if (name == "unbind") return print(client.Unbind());
    if (name == "query") return print(client.Query());
    if (name == "number") return print(client.Send(kNumber, EncodeNumber(command.argument)));
    if (name == "keys") {
        // Stops at the first character without an answer. An empty argument sends nothing and
        // succeeds.
        for (const char c : command.argument)
            if (!client.SendChar(kKeyDown, c) || !client.SendChar(kKeyUp, c)) return false;
        return true;
    }
    if (name == "state") {
        const auto state = client.State();
        if (state) PrintState("", *state);
        return state.has_value();
    }
    if (name == "redial-list") {
        const auto list = client.RedialList();
        if (list) std::printf("%s\n", list->c_str());
        return list.has_value();
    }
    if (name == "watch") {
        // A phone that closes is a normal end of watch, hence true; an interruption is noticed by
        // main.
        Watch(client);
        return true;
    }
    // These commands carry no data and print nothing. In the last two arms the name can only be
    // volume.
    const uint64_t kind = name == "back"      ? kBack
                          : name == "call"    ? kCall
                          : name == "hangup"  ? kHangUp
                          : name == "redial"  ? kRedial
                          : name == "mute"    ? kMute
                          : name == "unmute"  ? kUnmute
                          : name == "home"    ? kHomePage
                          : name == "account" ? kAccountPage
                          : command.argument == "up" ? kVolumeUp
                                                     : kVolumeDown;
    return client.Send(kind).has_value();
}

}  // namespace

// Parse comes before QCoreApplication because Qt may remove arguments it recognizes from argv. It
// also lets --help and usage errors work without a phone.
int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    QCoreApplication app(argc, argv);

    // The pipe must exist before the handlers are installed, or an early signal would write to
    // descriptor -1. O_NONBLOCK keeps the handler from hanging on a full pipe.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) Fail("cannot set up signal handling");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    AccessClient client;
    if (client.window() == 0) Fail("cannot open a window to receive the phone's answers");
    // Status 2 is kept for this case, so a script can tell a missing phone from other failures.
    if (client.phone() == 0) Fail("no phone is running", 2);
    // A signal that comes while no events are processed waits in the pipe until they are.
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] { client.Interrupt(); });

    int status = 0;
    for (const Command& command : options.commands) {
        std::fflush(stdout);
        const bool answered = Run(client, command, options);
        // Puts the command's output ahead of the error message below when both streams go to the
        // same place.
        std::fflush(stdout);
        // Tested before answered, since an interrupted command may also lack an answer and would
        // be reported as a failure.
        if (client.interrupted()) break;  // a signal ends the run; watch ends this way
        if (!answered) {
            std::fprintf(stderr, "pelmora-ctl: the phone did not answer \"%s\"\n", command.name.c_str());
            status = 1;
            break;
        }
    }
    // Unbind stands before the status test so that it is tried even after a failed command; that
    // test only prevents a second error message.
    if (client.bound() && client.Unbind() != 1 && status == 0) {
        std::fprintf(stderr, "pelmora-ctl: the phone did not answer the unbind at the end\n");
        status = 1;
    }
    return status;
}
