// The microphone page of the audio tuning wizard on a private PulseAudio (a sine-wave
// microphone), printed: time from Next on the first page to the level meter showing a level.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine_on_private_pulse.h"
#include "settings_ui/audio_tune_intro_page.h"
#include "settings_ui/config_wizard.h"
#include "settings_ui/level_meter.h"
#include "settings_ui/microphone_page.h"
#include "settings_ui/speaker_page.h"

int main(int argc, char** argv)
{
    // Made first, because the private sound server below is built on this folder.
    PrivateHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    EngineOnPrivatePulse sound(home);
    if (!sound.ready()) return 1;
    RtcEngine* engine = sound.engine.get();
    std::vector<double> moving;
    for (int run = 0; run < 7; ++run) {
        CConfig wizard(QStringLiteral("Audio Tune"), false, false, nullptr);
        // The three pages get the engine before the wizard is shown, so it is in place when Next
        // is clicked.
        wizard.AudioTuneIntro()->rtc = engine;
        wizard.Microphone()->rtc = engine;
        wizard.Speaker()->rtc = engine;
        wizard.show();
        // Waiting here keeps the opening of the window out of the time, which starts just before
        // the click.
        QTest::qWaitForWindowExposed(&wizard);
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
        // Events keep being processed during the wait. A run with no level within five seconds
        // adds no sample, so the printed run count can be below seven.
        if (QTest::qWaitFor([&] { return wizard.Microphone()->Meter()->Peak() > 0; }, 5000))
            moving.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        wizard.reject();
    }
    std::sort(moving.begin(), moving.end());
    // With all seven samples the median is element 7 / 2 = 3, the fourth smallest; with an even
    // count it is the upper of the two middle ones.
    if (!moving.empty())
        std::printf("%-44s median %8.2f ms  min %8.2f  max %8.2f  (%zu runs)\n", "microphone page to the meter moving",
                    moving[moving.size() / 2], moving.front(), moving.back(), moving.size());
    engine->Release();
    return 0;
}
