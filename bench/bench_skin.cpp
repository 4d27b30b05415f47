// Skin speed: building the phone's window region from its body image and its key images, and the
// time from a key press to the key's pressed face painted, and from a typed digit to the number
// painted. Prints figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include "support/private_home.h"
#include "window/dib.h"
#include "window/key_layout.h"
#include "window/main_window.h"
#include "window/skin_button.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes the samples by value because it sorts them, and needs at least one. With 300 samples the
// median is element 150 and the p95 element 285.
void Report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-44s median %8.1f us   p95 %8.1f us   min %8.1f us   (%zu runs)\n", what,
                samples[samples.size() / 2], samples[samples.size() * 95 / 100], samples.front(), samples.size());
}

void BenchRegion(const char* what, const CDib& dib, int runs) {
    std::vector<double> samples;
    int w = 0, h = 0;
    RegionBuildStats stats;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        std::optional<QRegion> region = dib.CreateRegion(&w, &h, kSkinKeyColour, kSkinKeyTolerance, &stats);
        // The clock is read before the region is checked or destroyed, so neither is in the
        // sample.
        samples.push_back(Microseconds(Clock::now() - start));
        if (!region) {
            std::printf("%s: no region\n", what);
            return;
        }
    }
    std::printf("%s: %dx%d, %d runs in %d batches\n", what, w, h, stats.rectangles, stats.batches);
    Report("  region build", samples);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    // Counts just before the widget handles the paint, and returns false so that it still does.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// From the event to the changed widget painted and flushed to the window.
template <typename Act>
double TimeUntilPainted(QWidget* painted, PaintCounter& counter, Act act) {
    // The count is taken before the act, so a paint made during the act itself also ends the wait.
    // The act must lead to a paint of the widget the counter filters, because the loop has no time
    // limit.
    const int before = counter.paints;
    const auto start = Clock::now();
    act();
    while (counter.paints == before) QApplication::processEvents();
    // One more round handles what the paint left in the queue, still inside the measured time.
    QApplication::processEvents();
    (void)painted;
    return Microseconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
    PrivateHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    CDib body;
    if (!body.Load(QStringLiteral("Phone"))) {
        std::printf("the skin image \"Phone\" is missing\n");
        return 1;
    }
    BenchRegion("body \"Phone\"", body, 2000);
    CDib key;
    key.Load(kKeyTable[12].image);
    BenchRegion("call key", key, 2000);

    CMainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    // Paints left over from showing the window are handled before a counter is installed;
    // otherwise one of them could end the first measurement too early.
    QApplication::processEvents();

    CSkinButton* five = window.Key(5);
    PaintCounter keyPaints;
    five->installEventFilter(&keyPaints);
    // The press is sent to the window, not to the key, so Qt's own search for the widget under the
    // point is timed too. The point is therefore in the coordinates of the key's parent, which
    // geometry() uses.
    const QPoint centre = five->geometry().center();
    std::vector<double> press, release;
    for (int i = 0; i < 300; ++i) {
        // Press and release each wait for their own paint, so neither can be ended by a paint of
        // the other.
        press.push_back(TimeUntilPainted(five, keyPaints, [&] {
            QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, centre);
        }));
        release.push_back(TimeUntilPainted(five, keyPaints, [&] {
            QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, centre);
        }));
        // Emptied between measurements, so the number cannot keep growing over 300 rounds and make
        // later paints dearer than earlier ones.
        if (window.displayNumber.size() >= 40) window.displayNumber.clear();
    }
    Report("key press to pressed face painted", press);
    Report("key release to normal face painted", release);

    PaintCounter windowPaints;
    // This second counter watches the window itself, since a typed digit is drawn there and not on
    // a key.
    window.installEventFilter(&windowPaints);
    std::vector<double> typed;
    window.displayNumber.clear();
    for (int i = 0; i < 300; ++i) {
        typed.push_back(TimeUntilPainted(&window, windowPaints, [&] {
            // Goes through the digits in turn: round 13 types 3.
            QTest::keyClick(&window, char('0' + i % 10));
        }));
        if (window.displayNumber.size() >= 40) window.displayNumber.clear();
    }
    Report("typed digit to number area painted", typed);
    return 0;
}
