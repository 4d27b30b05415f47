#pragma once
// The phone: a borderless window drawn and shaped by the skin, covered with skinned keys, two
// volume sliders, the connection lamp and three painted text areas (number, status line, balance
// line). It is the hub of the program: it owns the settings copy and the call list and receives
// every message of the program (window/window_messages.h) through one message table, from its
// own controls, from worker threads and, as window class "ZephlinClass", from other programs.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "core/add_ins.h"
#include "core/call_list.h"
#include "call/rtc_events.h"
#include "core/phone_settings.h"
#include "core/thread_mailbox.h"
#include "integration/phone_control.h"
#include "window/call_list_picker.h"
#include "window/dib.h"
#include "window/key_layout.h"
#include "window/window_message.h"
#include "window/window_timers.h"

class CConfig;
class CContextMenu;
class CMicrophone;
class CPhoneToolTip;
class CSpeaker;
class CSkinButton;
class CStatusLamp;
class CVolumeSlider;
class RtcEngine;
class CLogOnDialog;
class CPopups;
class CScreenSaver;
class ServiceClient;
class AccessInterface;
class HandsetBridge;
struct SipProxy;
struct UnattendedNext;
namespace platform::ipc {
class WindowEndpoint;
struct Message;
}  // namespace platform::ipc

class CMainWindow : public QWidget, public MessageTarget, public PhoneControl {
    Q_OBJECT
public:
    static constexpr size_t kMaxDisplayNumber = 42;

    // `skinName` names the body image; empty: the phone's own.
    explicit CMainWindow(const QString& skinName = QString());
    ~CMainWindow() override;

    // The phone window of the process, for parts that report to it; null before and after it.
    static CMainWindow* Instance();

    // Handles a message at once on the window thread through the message table; answers its result.
    int64_t SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) override;

    // Keypad and call keys.
    void PressKey(int controlId);
    void ReleaseKey();
    void EndOfCall(bool accountSession, bool callRecord);
    void RefreshSpeedDialTip(int keyIndex);
    // The speaker two steps louder or softer (the handset's and the access interface's keys).
    void StepVolume(bool louder) override;

    // What the access interface and the handset do (integration/phone_control.h).
    bool LoggedOff() const override;
    bool InCall() const override;
    bool Muted() const override;
    int DisplayState() const override;
    const std::string& DisplayNumber() const override;
    std::vector<std::string> RedialNumbers() const override;
    void PressKeypadChar(char c) override;
    void ReleaseKeypadChar(char c) override;
    void DeleteLastChar() override;
    void SetDisplayNumber(const std::string& number) override;
    void PlaceCall() override;
    void HangUp(bool reportCall) override;
    void Redial(int delayMs) override;
    void SetMuted(bool muted) override;
    void RunCommand(int id) override;
    int32_t DeviceChoice(Device device) const override;
    void SetDeviceChoice(Device device, int32_t choice) override;
    void ApplyDeviceChoices() override;
    bool PreferDevice(Device device, const std::string& name) override;
    std::vector<std::string> DeviceNames(Device device) const override;
    void SetEchoCancel(bool on) override;
    void Minimise() override;
    void ShowNormally() override;
    PickerControl* OpenPicker() override;
    // Tells the handset bridge (code, value) when a handset is attached.
    void TellHandset(int code, int value);
    // The handset bridge; null without a handset.
    HandsetBridge* Handset() const { return handset_.get(); }
    // The access interface; null before creation ends or when the phone could not listen.
    AccessInterface* Access() const { return access_.get(); }

    // Redraw one text area after a change of what it shows.
    void DrawNumberArea();
    void DrawStatusLine();
    void DrawBalanceLine();

    // A call time as "%H:%M:%S".
    static std::string DurationText(std::chrono::seconds d);
    // What the text areas show now.
    std::string StatusText() const;
    std::string BalanceText() const;
    // The lines of the number area, top line first, with the font size they are drawn in.
    struct NumberLayout {
        std::vector<std::string> lines;
        int fontPixelSize = 0;
        int lineCount = 0;
    };
    NumberLayout LayOutNumber() const;

    CSkinButton* Key(int entry) const { return keys_[entry]; }
    CStatusLamp* Lamp() const { return lamp_; }
    CPhoneToolTip* ToolTip() const { return toolTip_; }
    WindowTimers& Timers() { return timers_; }
    // The SIP engine; null while its module loads (after the first paint) and when it could not be
    // started (the phone then never registers).
    RtcEngine* Rtc() const { return rtc_.get(); }
    bool RtcLoading() const { return rtcLoading_; }

    // The service client and its state; null only after the window was destroyed. Dialogs that
    // are modal over the window set Service()->state.modalDialogOpen while they are open (a
    // refused log-on waits for it to clear before it reports).
    ServiceClient* Service() const { return service_.get(); }

    // Registration with the current proxy of the service's list (timer 8, timer 1).
    void RegisterAtProxy();
    // Ends the service session (the Exit key); an unattended run closes the phone instead.
    void LogOff();
    // A stop signal: the call is hung up, the phone logs off and closes, within a bounded time;
    // a further signal changes nothing.
    void CloseOnSignal();
    // The log-on flow (main_window_logon.cpp): the reason's message (1 account refused, 2 service
    // not found), the log-on dialog or the command line's account, then the log-on sequence.
    void RunLogOn(int reason);
    void StartLogOn();
    // The context menu at a screen position (right mouse button, the function key); nothing
    // while a modal dialog of the phone is open or on a public terminal without service links.
    void ShowContextMenu(const QPoint& globalPos);
    // The service's pages in the desktop's browser (main_window_links.cpp).
    void OpenAccountPage();
    void OpenHelpPage();
    void OpenCustomerServicePage();
    void OpenWebServer();
    void OpenHomePage();
    // The call-list picker (WM_PHONE_CALL_LIST_PICKER 0): nothing during a call, while a modal
    // dialog of the phone is open or when it is open already. Null when it is not open.
    void OpenCallListPicker();
    CCallListPicker* CallListPicker() const { return callListPicker_; }
    // The add-in of command 65000 + index; nothing for an index without an add-in.
    void StartAddInCommand(int index);
    const CContextMenu* ContextMenu() const { return contextMenu_.get(); }
    // The open context menu; null when none is open.
    QMenu* OpenMenu() const { return openMenu_; }
    // The options sheet (main_window_settings.cpp), over the open log-on dialog if there is one;
    // the proxy and RTP port pages' values come back whatever closed it.
    void OpenOptionsSheet();
    // The audio tuning wizard ("Audio Tune"): the three audio pages, modal.
    void RunAudioTuningWizard();
    // The open microphone and speaker pages, null when none is open.
    CMicrophone* MicrophonePage() const { return microphonePage_; }
    CSpeaker* SpeakerPage() const { return speakerPage_; }

    // Shows the pop-up due at moment (1 after a fetch, 2 before a call, 3 after one); 1 if shown.
    int ShowDuePopup(int moment);
    bool HasSkinRegion() const { return hasRegion_; }
    // The first-run wizard was cancelled: the window is never shown and closes at once.
    bool CreationAbandoned() const { return creationAbandoned_; }

    // Shared with the other parts of the phone (window thread unless noted).
    PhoneSettings settings;
    CallList callList;
    std::string displayNumber;  // at most 42 characters from the keys
    int heldChar = 0;
    int heldKeyIndex = 0;
    int registrationState = 0;  // 2: registered with the SIP proxy
    int statusIndex = 9;        // status text 3000 + statusIndex
    std::atomic<bool> searching{false};  // set by the log-on sequence's thread
    bool inCall = false;
    bool muted = false;
    bool callTimerRunning = false;
    std::chrono::system_clock::time_point callStart;
    std::chrono::seconds callDuration{0};
    bool minutesShown = false;
    std::string minutesText;
    std::atomic<bool> loggedOff{true};  // until a log-on is accepted, and again after each log-off; read by the handset's thread
    std::string dialedNumber;
    std::string lastShownNumber;
    int32_t waveInCount = 0;
    int32_t waveOutCount = 0;
    int32_t savedMicrophone = 0;
    int32_t savedSpeaker = 0;
    std::string balanceText;      // the account balance as the service words it
    uint32_t registrationStatus = 0;  // status code of the last registration report
    std::atomic<bool> serviceActive{false};  // a service session is active; timers act only then
    // Service-state fields the settings loader fills.
    std::string currentServer;
    std::vector<std::string> webServers{std::string()};
    std::string versionString;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    using MessageHandler = int64_t (CMainWindow::*)(uint64_t wParam, int64_t lParam);
    struct MessageEntry {
        uint32_t message;
        MessageHandler handler;
    };
    using CommandHandler = void (CMainWindow::*)();
    struct CommandEntry {
        int id;
        CommandHandler handler;
    };
    using TimerHandler = void (CMainWindow::*)();
    struct TimerEntry {
        int id;
        TimerHandler handler;
    };
    static const MessageEntry kMessageTable[];
    static const CommandEntry kCommandTable[];
    static const TimerEntry kTimerTable[];

    // Creation.
    void LoadSkin(const QString& skinName);
    void Create();
    void CreateKey(const KeySpec& spec);
    void CreateControls();
    void ApplyPublicTerminalSettings();
    void ListenForOtherPrograms();
    int64_t OnIpcMessage(const platform::ipc::Message& m);
    void StartAccessInterface();
    // The access interface's answer, or nothing when the message is not one of its own.
    std::optional<int64_t> OnAccessMessage(const platform::ipc::Message& m);

    // Message handlers.
    int64_t OnCommand(uint64_t wParam, int64_t lParam);
    int64_t OnDialHandOver(uint64_t wParam, int64_t lParam);
    int64_t OnSpeedDialChanged(uint64_t wParam, int64_t lParam);
    int64_t OnAudioDevice(uint64_t wParam, int64_t lParam);
    int64_t OnRtcEvent(uint64_t wParam, int64_t lParam);
    int64_t OnRtcEngineLoaded(uint64_t wParam, int64_t lParam);
    int64_t OnActivateRequest(uint64_t wParam, int64_t lParam);

    // The settings dialogs' messages and the first-run wizard (main_window_settings.cpp).
    int64_t OnCountryChosen(uint64_t wParam, int64_t lParam);
    int64_t OnDialingRules(uint64_t wParam, int64_t lParam);
    int64_t OnPreferences(uint64_t wParam, int64_t lParam);
    // The configuration wizard at creation, after the installed dialing rules; false when it was
    // cancelled (the message told the user, and the phone closes).
    bool RunConfigurationWizard();
    // The audio pages of either wizard filled from the working settings (main_window_audio.cpp).
    void FillAudioPages(CConfig& wizard);

    // Commands.
    void OnExit();
    void OnMinimize();
    void OnCallKey();
    void OnHangUpKey();
    void OnDeleteLast();
    // Commands of the context menu and its keys (main_window_commands.cpp).
    void CreateCommands();
    void OnAbout();
    void OnContextMenuKey();
    void OnRedial();
    void OnAudioTuning();
    void OnCopy();
    void OnPaste();
    void OnOptions();
    int64_t OnOpenOptions(uint64_t wParam, int64_t lParam);
    int64_t OnCallListPicker(uint64_t wParam, int64_t lParam);
    void OnLogOffCommand();
    bool ModalDialogOpen() const;

    // Timers.
    void OnKeyHeld();
    void OnAutoCallTimer();
    void OnCallClock();
    void ScheduleCallClock(std::chrono::system_clock::duration sinceStart);
    void OnRegistrationRetry();
    void OnUnattendedTimer();
    void OnProxyTableTimer();
    void OnPopupPollTimer();
    int64_t OnServiceStatus(uint64_t wParam, int64_t lParam);
    int64_t OnShowPopup(uint64_t wParam, int64_t lParam);
    int64_t OnPopupClosed(uint64_t wParam, int64_t lParam);

    // Call control (main_window_calls.cpp).
    void LoadRtc();
    void StartRtc();
    void ApplyAudioDevices();
    // Counts the devices of both directions; choices beyond them fall back to the automatic
    // entry. True when a choice changed.
    bool CountAudioDevices();
    void OnAudioDevicesChanged();
    void ShowVolumes();
    void OnRegistrationReport(RtcStateRecord report);
    void OnRegistered();
    void OnSessionReport(RtcStateRecord report);
    void ApplyUnattended(const UnattendedNext& next);
    bool StartCallSession();
    void CreateServiceClient();
    // The service session's end: the service stops, a call is hung up, registration ends.
    void EndServiceSession();
    std::vector<SipProxy> ServiceProxies() const;
    void OnMinutesShownEnd();

    // Keyboard.
    CSkinButton* KeyForChar(int ch) const;

    // Painting of the text areas (inside paintEvent).
    void PaintNumberArea(QPainter& p);
    void PaintMinutesRemaining(QPainter& p);
    void PaintStatusLine(QPainter& p);
    void PaintBalanceLine(QPainter& p);
    void RestoreSkin(QPainter& p, const SkinRect& area);

    void DestroyWindow();
    // A window message from another thread, dispatched on the window thread through the mailbox.
    void PostFromWorker(uint32_t message, uint64_t wParam, int64_t lParam)
    {
        workerCalls_.Post([this, message, wParam, lParam] { SendMessage(message, wParam, lParam); });
    }

    // What the service workers, the engine's module loader and the engine's threads hand to the
    // window; first, so that it outlives everything that hands it calls.
    ThreadMailbox workerCalls_{this};
    CDib skin_;
    bool hasRegion_ = false;
    QFont fontMedium_, fontLarge_, fontStatus_, fontSmall_;
    CPhoneToolTip* toolTip_ = nullptr;
    std::array<CSkinButton*, kKeyCount> keys_{};
    std::unique_ptr<CContextMenu> contextMenu_;
    std::vector<AddIn> addIns_;  // entry i is the add-in of command 65000 + i
    QPointer<QMenu> openMenu_;
    QPointer<CCallListPicker> callListPicker_;
    CVolumeSlider* speakerSlider_ = nullptr;
    CVolumeSlider* microphoneSlider_ = nullptr;
    CStatusLamp* lamp_ = nullptr;
    WindowTimers timers_{this};
    std::unique_ptr<platform::ipc::WindowEndpoint> endpoint_;
    std::unique_ptr<AccessInterface> access_;
    std::unique_ptr<HandsetBridge> handset_;
    std::unique_ptr<PickerControl> pickerControl_;  // the handset's hold on callListPicker_
    std::unique_ptr<ServiceClient> service_;
    QPointer<CLogOnDialog> logOnDialog_;  // while the log-on dialog is open
    QPointer<CPopups> popup_;             // the one pop-up window
    bool preCallPopupPending_ = false;    // a pre-call pop-up took the last press of the call key
    CScreenSaver* screenSaver_ = nullptr;  // held off while a call is in progress
    std::unique_ptr<RtcEngine> rtc_;
    QPointer<CConfig> openWizard_;          // while a wizard is open
    CMicrophone* microphonePage_ = nullptr;  // set and cleared by the page itself
    CSpeaker* speakerPage_ = nullptr;        // set and cleared by the page itself
    bool rtcLoading_ = true;       // until the engine's module has loaded and the engine was started
    bool rtcLoadRequested_ = false;  // at the first paint
    // The engine is there or still loading; read by the service workers.
    std::atomic<bool> enginePresent_{true};
    bool waitingForEngine_ = false;  // closing: hidden until the engine has cleaned up
    bool closing_ = false;
    // An unattended run's log-off waits for the account session (bounded by the request time-out).
    bool unattendedLogOffWaiting_ = false;
    bool unattendedLogOffWaited_ = false;
    bool creationAbandoned_ = false;
    bool destroyed_ = false;
    std::optional<QPoint> dragOffset_;  // manual dragging where the desktop cannot move the window
};
