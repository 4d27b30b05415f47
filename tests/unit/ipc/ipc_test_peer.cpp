// ipc_test_peer serve <class>: serves an endpoint, prints "ready <handle>", ends when stdin closes.
// ipc_test_peer register <name>...: prints the registered number of each name, one a line.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <numeric>

#include "ipc_test_peer.h"

using namespace platform::ipc;

// The exit status tells failures apart: 2 for a command line it does not accept, 1 when the
// endpoint is not listening, otherwise the result of the event loop.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "register") == 0) {
        for (int i = 2; i < argc; ++i) std::printf("%u\n", RegisterWindowMessage(argv[i]));
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "serve") != 0) return 2;

    QCoreApplication app(argc, argv);
    int64_t sum = 0;
    int64_t handled = 0;
    // The handler keeps references to sum and handled. Both are declared before the endpoint, so
    // they are destroyed after it.
    WindowEndpoint endpoint(argv[2], [&](const Message& m) -> int64_t {
        // Counting comes before the switch, so a kHandled query counts itself: as the very first
        // message it answers 1.
        ++handled;
        switch (m.message) {
        case peer::kAdd: return static_cast<int64_t>(m.wParam) + m.lParam;
        case peer::kAccumulate: sum += static_cast<int64_t>(m.wParam); return 0;
        case peer::kSum: return sum;
        case peer::kHandled: return handled;
        case peer::kCallBack: {
            const auto answer = SendMessage(m.wParam, peer::kEcho, 99, 0, 3000);
            // An echo that returns 99 makes this 100; a send without an answer makes it -1.
            return answer ? *answer + 1 : -1;
        }
        case kWmCopyData:
            if (m.wParam != m.sender) return -1;
            // Id 7 with the bytes 1, 2, 3 answers 7006.
            return static_cast<int64_t>(m.copyDataId) * 1000 +
                   std::accumulate(m.data.begin(), m.data.end(), int64_t{0});
        default: return 0;
        }
    });
    if (!endpoint.isListening()) return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        // Input is read only to be discarded; 0 (end of input) and -1 (error) both end the
        // program.
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    std::printf("ready %llu\n", static_cast<unsigned long long>(endpoint.handle()));
    // Output to a pipe is buffered, so without the flush a parent waiting for the ready line would
    // not see it while the loop runs.
    std::fflush(stdout);
    return app.exec();
}
