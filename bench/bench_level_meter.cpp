// The level meter's capture on a private PulseAudio (a sine-wave microphone), printed: time from
// starting the capture to the first block's peak (the meter moving), and the CPU the capture costs
// over 10 seconds beside the running engine without it.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine_on_private_pulse.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until done() or the time-out; false on time-out.
bool Spin(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// CPU share of one core while the event loop runs for `d`.
double CoreShare(std::chrono::seconds d)
{
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    // The event loop sleeps between the engine's own timers, as in the phone.
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
    return (CpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrivateHome home;
    EngineOnPrivatePulse sound(home);
    if (!sound.ready()) return 1;
    RtcEngine* engine = sound.engine.get();
    int microphone = -1;
    const auto devices = engine->Devices(RtcEngine::kMicrophone);
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name.find("Sine source") != std::string::npos) microphone = static_cast<int>(i);
    if (microphone < 0) return 1;

    std::vector<double> moving;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        if (engine->StartLevelCapture(microphone) != 0) return 1;
        if (Spin([&] { return engine->LevelCapturePeak() > 0; }, 5s))
            moving.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        engine->StopLevelCapture();
    }
    std::sort(moving.begin(), moving.end());
    if (!moving.empty())
        std::printf("%-44s median %8.2f ms  min %8.2f  max %8.2f  (%zu runs)\n", "capture start to the first peak",
                    moving[moving.size() / 2], moving.front(), moving.back(), moving.size());

    const double idle = CoreShare(10s);
    engine->StartLevelCapture(microphone);
    const double capturing = CoreShare(10s);
    engine->StopLevelCapture();
    std::printf("%-44s %8.2f %% of a core (engine alone %.2f %%, with the capture %.2f %%)\n",
                "level meter capture, 10 s", 100 * (capturing - idle), 100 * idle, 100 * capturing);
    engine->Release();
    return 0;
}
