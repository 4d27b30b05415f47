// Phone book speed: opening the window over 0, 1,000 and 10,000 contacts (until its first paint,
// and until the filled list is painted), listing them again into the window's tree, the selection
// after each keystroke in the search box, and reading a vCard file whose one line is folded many
// times. Prints figures only.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>
#include <random>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include "contacts/phone_book_dlg.h"
#include "contacts/vcard.h"
#include "support/private_home.h"
#include "unit/phonebook/contact_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Gives one capital followed by length - 1 small letters; a length below 1 still gives the
// capital.
std::string RandomName(std::mt19937& random, int length) {
    std::string name(1, char('A' + random() % 26));
    for (int i = 1; i < length; ++i) name += char('a' + random() % 26);
    return name;
}

void WriteContacts(const std::filesystem::path& folder, int count) {
    // The fixed seed gives the same names in each run, so figures can be compared. The braces of
    // the spec below also matter: their initialisers are evaluated left to right, which fixes the
    // order of the draws.
    std::mt19937 random(4242);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // Given names have 4 to 8 letters and family names 5 to 10, and about one contact in three
        // has a company. The remainders keep the number lengths constant: contact 9000 ends in
        // 1000 again, like contact 0.
        ContactSpec spec{RandomName(random, 4 + int(random() % 5)), RandomName(random, 5 + int(random() % 6)), "",
                         random() % 3 ? "" : RandomName(random, 6) + " Ltd",
                         {{{"Voice", "Business"}, "+44 20 7946 " + std::to_string(1000 + i % 9000), ""},
                          {{"Cellular"}, "+44 7700 9" + std::to_string(10000 + i % 90000), ""}}};
        WriteText(folder / (std::to_string(i) + ".contact"), ContactXml(spec, "guid-" + std::to_string(i)));
    }
}

// Notes the first paint of the window and the first paint of the list once it is filled.
class PaintWatch : public QObject {
public:
    // Has to be made before the window is shown, or the first paint would be missed. The start
    // time comes from the caller, who takes it before constructing the window, so that work counts
    // as well.
    PaintWatch(CPhoneBookDlg& window, Clock::time_point start) : window_(window), start_(start) {
        window.clientArea()->installEventFilter(this);
        window.treeView()->viewport()->installEventFilter(this);
    }
    // Milliseconds since the start, empty until the paint has been seen; the waiting loop and the
    // check for a complete round rely on this.
    std::optional<double> windowPainted, listPainted;

protected:
    // A filter sees an event before its widget does, so the time noted is when the paint begins.
    // Paints of the list's viewport before contactsListed() holds are passed over, since they
    // would show an unfinished list.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            double ms = Milliseconds(Clock::now() - start_);
            if (watched == window_.clientArea() && !windowPainted) windowPainted = ms;
            if (watched == window_.treeView()->viewport() && window_.contactsListed() && !listPainted) listPainted = ms;
        }
        // Returning true would swallow the event, and the widget would not paint.
        return false;
    }

private:
    CPhoneBookDlg& window_;
    Clock::time_point start_;
};

void BenchOpening(int count) {
    PrivateHome home;
    std::filesystem::path folder = home.root() / "Contacts";
    WriteContacts(folder, count);
    std::vector<double> painted, listed;
    for (int round = 0; round < 6; ++round) {
        auto start = Clock::now();
        CPhoneBookDlg window(ContactFolder(folder), "EN");
        PaintWatch watch(window, start);
        window.show();
        // Ends at the first paint of the filled list, or after ten seconds so that a window which
        // never gets there cannot hang the run.
        while (!watch.listPainted && Clock::now() - start < std::chrono::seconds(10))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A round lacking either figure is dropped whole, which keeps both vectors the same
        // length.
        if (round == 0 || !watch.windowPainted || !watch.listPainted) continue;  // the first warms the file cache
        painted.push_back(*watch.windowPainted);
        listed.push_back(*watch.listPainted);
    }
    std::sort(painted.begin(), painted.end());
    std::sort(listed.begin(), listed.end());
    if (painted.empty()) {
        std::printf("open over %6d contacts: no figure\n", count);
        return;
    }
    // At most five rounds remain, so the median is then element 2. The vectors were sorted
    // separately, so the two medians may come from different rounds.
    std::printf("open over %6d contacts: window painted %6.1f ms, list painted %6.1f ms (median of %zu)\n", count,
                painted[painted.size() / 2], listed[listed.size() / 2], painted.size());
}

void BenchListing(int count, bool byCompany) {
    PrivateHome home;
    std::filesystem::path folder = home.root() / "Contacts";
    WriteContacts(folder, count);
    CPhoneBookDlg window(ContactFolder(folder), "EN");
    window.show();
    // The window's own first listing should be over before the timed ones start, or its work would
    // be counted in them.
    QTest::qWaitFor([&] { return window.contactsListed(); }, 10000);
    // Larger than any real time here, so the first round replaces it.
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        window.store().ReloadTree(window.tree(), true, byCompany);
        QApplication::processEvents();  // the view lays out and paints the new rows
        best = std::min(best, Milliseconds(Clock::now() - start));
    }
    std::printf("list %6d contacts%s: %7.1f ms (best of 3, %zu root items)\n", count,
                byCompany ? " by company" : "           ", best, window.tree().RootItems().size());

    // The search is timed once, on the large list that is not grouped by company.
    if (count < 10000 || byCompany) return;
    QLineEdit* search = window.searchBox();
    // Taken three quarters of the way down, at index 7500 of 10,000 root items, so the typed name
    // belongs far down the list.
    std::string name = window.tree().RootItems()[window.tree().RootItems().size() * 3 / 4]->text;
    double worst = 0, total = 0;
    for (size_t i = 0; i < name.size() && i < 8; ++i) {
        auto start = Clock::now();
        QTest::keyClick(search, name[i]);
        QApplication::processEvents();
        double ms = Milliseconds(Clock::now() - start);
        worst = std::max(worst, ms);
        total += ms;
    }
    // The divisor uses the same limit of eight as the loop: a name of five letters is divided by
    // 5, a longer one than eight by 8.
    std::printf("search keystroke among %d contacts: %.2f ms average, %.2f ms worst (typing \"%s\")\n", count,
                total / double(std::min<size_t>(name.size(), 8)), worst, name.substr(0, 8).c_str());
}

// A quoted-printable value continued over a million soft breaks, as a damaged or hostile file may be.
void BenchFoldedVCard() {
    // The equals sign before each line end is a soft break, so the value goes on until the line
    // with c, which has none. It decodes to A, a million b and c, from about 4 MB of text. Copying
    // the value so far at each piece would show up as time growing with the square of the pieces.
    std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:A=\r\n";
    for (int i = 0; i < 1000000; ++i) text += "b=\r\n";
    text += "c\r\nEND:VCARD\r\n";
    auto start = Clock::now();
    size_t cards = vcard::Parse(text).size();
    std::printf("vCard of %zu bytes, one line in a million pieces: %.1f ms (%zu card)\n", text.size(),
                Milliseconds(Clock::now() - start), cards);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The run over an empty folder gives the cost of the window itself, against which the larger
    // counts can be read.
    for (int count : {0, 1000, 10000}) BenchOpening(count);
    for (int count : {1000, 10000}) {
        BenchListing(count, false);
        BenchListing(count, true);
    }
    BenchFoldedVCard();
    return 0;
}
