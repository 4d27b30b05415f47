// Vellicor: from process start to the visible phone window.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "core/command_line.h"
#include "core/digits.h"
#include "core/dial_handover.h"
#include "core/settings_reset.h"
#include "core/start_parameters.h"
#include "core/startup.h"
#include "core/stop_signals.h"
#include "core/settings_store.h"
#include "core/window_placement.h"
#include "numbers/telephone_link.h"
#include "registry/registry.h"
#include "resources/string_table.h"
#include "window/caret_blink_timeout.h"
#include "window/main_window.h"
#include "core/window_messages.h"
#include "exit/qt_threads_at_exit.h"

namespace {

constexpr uint32_t kTitleString = 128;

// The options as one command line, the form the option grammar is defined on.
std::string CommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

// A tel: or callto: link among the arguments (the desktop's handler call) gives the number.
void TakeTelephoneLink(int argc, char** argv, StartParameters& parameters)
{
    const std::string international = KeepDigits(SettingsStore::GetString("Telephony", "International Code", ""));
    const std::string national = KeepDigits(SettingsStore::GetString("Telephony", "National Code", ""));
    for (int i = 1; i < argc; ++i)
        if (std::optional<std::string> number = TelephoneLinkNumber(argv[i], international, national)) {
            parameters.startNumber = *number;
            return;
        }
}

void ShowError(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(text));
    box.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    WaitForQtThreadsAtExit();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(UsageText(argv[0]).c_str(), stdout);
            return 0;
        }
    QApplication app(argc, argv);

    StartParameters& parameters = StartParams();
    ParseCommandLine(CommandLine(argc, argv), parameters, ShowError);

    TakeTelephoneLink(argc, argv, parameters);

    switch (HandOverToRunningPhone(parameters)) {
    case SecondStart::kHandedOver:
        return 0;
    case SecondStart::kNotDelivered:
        std::fprintf(stderr, "vellicor: the running phone did not take the number %s\n", parameters.startNumber.c_str());
        return 1;
    case SecondStart::kNoPhone:
        break;
    }
    // The window answers while another program holds the settings locked; its settings follow
    // once the lock is free. (Not before the hand-over: the running phone reads that number at once.)
    platform::reg::DeferWritesWhenLocked();
    // The accessibility bridge loads its D-Bus library at its first use; loading it now spares the
    // window thread waiting behind the engine's load, which holds the dynamic loader.
    QAccessible::isActive();

    RecordProgramPath(QCoreApplication::applicationFilePath().toStdString());

    parameters.languageCode = ChooseLanguage(LoadLanguagePack);
    parameters.applicationTitle = ApplicationTitleFrom(LoadString(kTitleString));

    const CaretBlinkTimeout caretBlinkTimeout;
    CMainWindow window;
    // A cancelled first-run wizard closes the phone before it is ever shown.
    if (window.CreationAbandoned()) return app.exec();
    RestoreWindowPlacement(window, "Main", PlacementFlags::PositionOnly);
    // The log-on flow starts once the phone is on screen, while the SIP engine loads (the first
    // paint starts that).
    PostWindowMessage(&window, WM_SERVICE_STATUS, 0);
    window.show();
    window.repaint();
    // Settings found damaged (now or by the other program) are told of once the phone is on screen.
    QTimer::singleShot(0, &window, [&window, &parameters] { TellOfSettingsReset(&window, parameters.applicationTitle); });
    // A log-out of the desktop or Ctrl+C closes the phone as its Exit and Close keys do.
    RouteStopSignals([&window] { window.CloseOnSignal(); });
    const int status = app.exec();
    return parameters.unattended ? UnattendedExitStatus(parameters.progress) : status;
}
