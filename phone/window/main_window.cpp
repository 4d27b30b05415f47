/*
 * Runs the phone's main window: it shapes itself to the skin, builds the controls, routes messages
 * and commands, and takes everything down in order. Posted events and messages from other programs
 * meet in SendMessage, which looks up a handler in kMessageTable; key and menu commands go on from
 * OnCommand to kCommandTable. Create reads the settings after the controls exist and then hides
 * what a public terminal must not show. The call engine starts loading only after the first paint,
 * so code here must expect rtc_ to be null. Closing may take two rounds, with the window hidden
 * while the engine shuts down.
 */
#include "window/main_window.h"
#include "window/screen_saver.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWindow>

#include "call/rtc_engine.h"
#include "call/rtc_engine_loader.h"
#include "core/audio_devices.h"
#include "service/service_client.h"
#include "service/web_transfer_loader.h"
#include "core/close_sequence.h"
#include "core/dial_handover.h"
#include "core/service_settings.h"
#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "ipc/ipc.h"
#include "numbers/dialing_rules.h"
#include "resources/resource_paths.h"
#include "resources/string_table.h"
#include "window/context_menu.h"
#include "window/phone_tool_tip.h"
#include "window/skin_button.h"
#include "window/speed_dial.h"
#include "window/status_lamp.h"
#include "window/volume_slider.h"
#include "core/window_messages.h"
#include "integration/access_interface.h"
#include "integration/handset_bridge.h"

namespace {

constexpr QSize kFallbackSize{182, 472};  // the shipped skin's size, used when it cannot be loaded

// Messages other programs may send; everything else carries in-process pointers or is internal.
bool AcceptedFromOtherPrograms(uint32_t message) {
    // On Windows the numbers from 0xC000 up are given out at run time for registered message
    // names, so they can be tested only as a range.
    return message == WM_PHONE_DIAL_HANDOVER || message == WM_PHONE_SPEED_DIAL_CHANGED ||
           message == platform::ipc::kWmActivateRequest || message == WM_COPYDATA || message >= 0xC000;
}

CMainWindow* theMainWindow = nullptr;

// Sizes are in pixels, not points, because the skin's rectangles are fixed. Arial's digits are
// about 0.556 of the size wide, so 15 pixels give 8.3, hinted to 8; 14 of them take 112, the width
// of kNumberArea (147 - 35).
QFont SkinFont(int pixelSize) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Normal);
    // Whole-pixel advances as the display was laid out for: 14 digits of 15 pixels fill its width.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

}  // namespace

// Searched from the top by SendMessage; a message without a row is answered with 0. A new message
// that other programs may send also needs a place in AcceptedFromOtherPrograms.
const CMainWindow::MessageEntry CMainWindow::kMessageTable[] = {
    {WM_COMMAND, &CMainWindow::OnCommand},
    {WM_PHONE_AUDIO_DEVICE, &CMainWindow::OnAudioDevice},
    {WM_PHONE_DIAL_HANDOVER, &CMainWindow::OnDialHandOver},
    {WM_PHONE_SPEED_DIAL_CHANGED, &CMainWindow::OnSpeedDialChanged},
    {WM_SERVICE_STATUS, &CMainWindow::OnServiceStatus},
    {WM_SHOW_POPUP, &CMainWindow::OnShowPopup},
    {WM_POPUP_CLOSED, &CMainWindow::OnPopupClosed},
    {WM_PHONE_COUNTRY_CHOSEN, &CMainWindow::OnCountryChosen},
    {WM_PHONE_DIALING_RULES, &CMainWindow::OnDialingRules},
    {WM_PHONE_PREFERENCES, &CMainWindow::OnPreferences},
    {WM_PHONE_OPEN_OPTIONS, &CMainWindow::OnOpenOptions},
    {WM_PHONE_CALL_LIST_PICKER, &CMainWindow::OnCallListPicker},
    {WM_RTC_EVENT, &CMainWindow::OnRtcEvent},
    {WM_RTC_ENGINE_LOADED, &CMainWindow::OnRtcEngineLoaded},
    {platform::ipc::kWmActivateRequest, &CMainWindow::OnActivateRequest},
};

// Reached only for BN_CLICKED, and after OnCommand has dealt with the keypad, the call list
// entries and the add-ins; an id that falls into one of those never gets here, except
// kCommandRedial, which is let past the call list.
const CMainWindow::CommandEntry CMainWindow::kCommandTable[] = {
    {kIdClose, &CMainWindow::OnExit},
    {kIdMinimize, &CMainWindow::OnMinimize},
    {kIdCall, &CMainWindow::OnCallKey},
    {kIdHangUp, &CMainWindow::OnHangUpKey},
    {kIdDeleteLast, &CMainWindow::OnDeleteLast},
    {kCommandAbout, &CMainWindow::OnAbout},
    {kCommandAccountPage, &CMainWindow::OpenAccountPage},
    {kCommandContextMenu, &CMainWindow::OnContextMenuKey},
    {kCommandHelpPage, &CMainWindow::OpenHelpPage},
    {kCommandWebServer, &CMainWindow::OpenWebServer},
    {kCommandCustomerService, &CMainWindow::OpenCustomerServicePage},
    {kCommandRedial, &CMainWindow::OnRedial},
    {kCommandAudioTuning, &CMainWindow::OnAudioTuning},
    {kCommandCopy, &CMainWindow::OnCopy},
    {kCommandPaste, &CMainWindow::OnPaste},
    {kCommandOptions, &CMainWindow::OnOptions},
    {kCommandHomePage, &CMainWindow::OpenHomePage},
    {kCommandLogOff, &CMainWindow::OnLogOffCommand},
};

CMainWindow::CMainWindow(const QString& skinName) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    std::string title = StartParams().applicationTitle;
    if (title.empty()) title = LoadApplicationTitle();
    setWindowTitle(QString::fromStdString(title));
    setWindowIcon(LoadIconResource(PhoneResource::kPhoneIcon));
    // Qt then does not erase the background, so paintEvent has to cover the whole window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    theMainWindow = this;
    // The skin comes before the controls: it fixes the window's size, and the sliders are given a
    // pointer to it.
    LoadSkin(skinName);
    Create();
}

CMainWindow::~CMainWindow() {
    // The flag is set by the first paint, so a window that was never painted has no listener to
    // withdraw.
    if (rtcLoadRequested_) ForgetRtcEngineLoadListener();
    if (theMainWindow == this) theMainWindow = nullptr;
}

CMainWindow* CMainWindow::Instance() { return theMainWindow; }

void CMainWindow::LoadSkin(const QString& skinName) {
    skin_.Load(skinName.isEmpty() ? QString::fromUtf8(PhoneResource::kBodyBitmap.data(),
                                                      static_cast<int>(PhoneResource::kBodyBitmap.size()))
                                  : skinName);
    int w = 0, h = 0;
    // With the default key a pixel is cut out when red and blue are 255 and green is 0 to 16;
    // green 17 already belongs to the window.
    std::optional<QRegion> region = skin_.CreateRegion(&w, &h);
    setFixedSize(skin_.IsLoaded() ? skin_.GetSize() : kFallbackSize);
    // No skin or no region: the window stays rectangular.
    if (region) {
        setMask(*region);
        hasRegion_ = true;
    }
}

void CMainWindow::Create() {
    // Must exist before CreateControls, which registers the tips of the keys, sliders and display
    // areas with it.
    toolTip_ = new CPhoneToolTip(this);
    screenSaver_ = new CScreenSaver(this);
    fontMedium_ = SkinFont(15);
    fontLarge_ = SkinFont(20);
    fontStatus_ = SkinFont(14);
    fontSmall_ = SkinFont(12);

    CreateControls();

    const bool wizardRequested =
        settings.Load(StartParams().languageCode, ServiceStateFields{currentServer, webServers, versionString});
    const AudioDeviceChoice devices = ReadAudioDevices();
    // A negative stored device number becomes 0, here and for the microphone.
    settings.speakerDevice = devices.speaker < 0 ? 0 : devices.speaker;
    settings.microphoneDevice = devices.microphone < 0 ? 0 : devices.microphone;
    addIns_ = ReadAddIns();
    contextMenu_ = std::make_unique<CContextMenu>(settings.cyberCafe, addIns_);
    CreateCommands();
    CreateServiceClient();
    // A cancelled wizard ends creation here, so the call list, the handset, the endpoint and the
    // access interface are never set up; closeEvent and DestroyWindow allow for that.
    if (wizardRequested && !RunConfigurationWizard()) {
        creationAbandoned_ = true;
        // Posted as the close message itself: close() does nothing to a window never shown.
        QCoreApplication::postEvent(this, new QCloseEvent);
        return;
    }
    ApplyPublicTerminalSettings();
    if (!settings.cyberCafe) LoadCallList(callList);
    // The engine starts once its module has loaded, which begins after the first paint.
    setFocus();
    handset_ = HandsetBridge::Create(*this, loggedOff, settings.speakerDevice);
    // Left until the settings and controls are ready, since messages from other programs can
    // arrive from here on and their handlers use both.
    ListenForOtherPrograms();
    StartAccessInterface();
}

void CMainWindow::CreateKey(const KeySpec& spec) {
    auto* key = new CSkinButton(this, spec.rect, spec.id, QString::fromUtf8(spec.text));
    key->SetImage(spec.id, this, spec.image, PhoneResource::kHandCursor, 0);
    // Indexed by the entry number, not by the position in kKeyTable: entry 18 is missing there, so
    // the partner key is the table's row 18 but keys_[19].
    keys_[spec.entry] = key;
    if (spec.entry < kKeypadKeys) {
        toolTip_->AddWindowTool(key, SpeedDialTip(LookUpSpeedDial(spec.entry)));
    } else if (spec.entry == kEntryPartner) {
        std::string webServer = SettingsStore::GetString("Network", "Web Server", "");
        // An absent and an empty setting are treated alike: the tip shows the default server.
        if (webServer.empty()) webServer = ServiceSettings::DefaultWebServer();
        toolTip_->AddWindowTool(key, webServer);
    } else {
        toolTip_->AddWindowTool(key, LoadString(spec.tipString));
    }
}

void CMainWindow::CreateControls() {
    for (const KeySpec& spec : kKeyTable)
        if (spec.entry <= 17) CreateKey(spec);

    speakerSlider_ = new CVolumeSlider(this, kIdSpeakerSlider, kSpeakerSliderRect, &skin_);
    microphoneSlider_ = new CVolumeSlider(this, kIdMicrophoneSlider, kMicrophoneSliderRect, &skin_);
    // The engine reports the volumes once it runs; until then the sliders show the stored ones.
    speakerSlider_->setValue(SettingsStore::GetInt("Audio", "Spk Volume", 65535));
    microphoneSlider_->setValue(SettingsStore::GetInt("Audio", "Mic Volume", 32767));
    toolTip_->AddWindowTool(speakerSlider_, LoadString(5005));
    toolTip_->AddWindowTool(microphoneSlider_, LoadString(5006));

    lamp_ = new CStatusLamp(this);
    lamp_->setGeometry(kLampRect.ToQRect());
    lamp_->SetState(0, 0, 0, 0);
    lamp_->show();
    // The lamp's tip is a rectangle of the window; the lamp itself lets it through.
    lamp_->setAttribute(Qt::WA_TransparentForMouseEvents);

    toolTip_->AddRectTool(this, kToolStatusLine, kStatusLine.ToQRect(), LoadString(4018));
    toolTip_->AddRectTool(this, kToolLamp, kLampRect.ToQRect(), LoadString(4019));
    toolTip_->AddRectTool(this, kToolBalance, kBalanceLine.ToQRect(), LoadString(4020));
    toolTip_->AddRectTool(this, kToolNumber, kNumberArea.ToQRect(), LoadString(4021));

    // These two are made last and so lie above the other children and come last in the default tab
    // order. A new table row with an entry above 17 must be named here, or its key is never
    // created.
    for (const KeySpec& spec : kKeyTable)
        if (spec.entry == kEntryPartner || spec.entry == kEntryFunctions) CreateKey(spec);
}

void CMainWindow::ApplyPublicTerminalSettings() {
    // Keys are hidden, not deleted, so the entries of keys_ stay valid.
    if (settings.cyberCafe && !settings.accountInfo) keys_[kEntryAccount]->hide();
    // The call log is written on public terminals only.
    if (!settings.cyberCafe && !settings.cyberAdmin) settings.userLogging = false;
    if (settings.cyberCafe && !settings.serviceLinks) {
        keys_[kEntryPartner]->hide();
        keys_[kEntryHelp]->hide();
        keys_[kEntryFunctions]->hide();
    }
}

void CMainWindow::ListenForOtherPrograms() {
    endpoint_ = std::make_unique<platform::ipc::WindowEndpoint>(
        kMainWindowClass, [this](const platform::ipc::Message& m) { return OnIpcMessage(m); });
}

int64_t CMainWindow::OnIpcMessage(const platform::ipc::Message& m) {
    if (!AcceptedFromOtherPrograms(m.message)) return 0;
    // The access interface is asked first; only a message it gives no answer to goes on to the
    // table.
    if (const std::optional<int64_t> answer = OnAccessMessage(m)) return *answer;
    return SendMessage(m.message, m.wParam, m.lParam);
}

// Runs the handler at once and returns its answer, unlike a posted message, whose answer event
// drops.
int64_t CMainWindow::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Other threads hand their messages over (PostFromWorker); only the window thread dispatches.
    Q_ASSERT(QThread::currentThread() == thread());
    for (const MessageEntry& entry : kMessageTable)
        if (entry.message == message) return (this->*entry.handler)(wParam, lParam);
    return 0;
}

bool CMainWindow::event(QEvent* e) {
    if (e->type() == WindowMessageEvent::EventType()) {
        auto* m = static_cast<WindowMessageEvent*>(e);
        SendMessage(m->message, m->wParam, m->lParam);
        return true;
    }
    return QWidget::event(e);
}

int64_t CMainWindow::OnCommand(uint64_t wParam, int64_t) {
    const int id = LowWord(wParam);
    const uint16_t code = HighWord(wParam);
    // The keypad works on press and release instead of the click, so that a key can be held. A
    // quick second press arrives as a double click and must count as a press, or every other fast
    // digit would be lost. The id is 105 plus the digit: 5 is 110.
    if (id >= kIdDigit0 && id <= kIdHash) {
        if (code == BN_SKIN_PRESSED || code == BN_DOUBLECLICKED)
            PressKey(id);
        else if (code == BN_SKIN_RELEASED)
            ReleaseKey();
        return 0;
    }
    if (code != BN_CLICKED) return 0;
    // A call list entry only puts its number on the display and does not dial. Redial may find a
    // number here too, but has to go on to its own handler.
    if (std::optional<std::string> number = NumberForCallListCommand(callList, id);
        number && id != kCommandRedial) {
        displayNumber = *number;
        DrawNumberArea();
        return 0;
    }
    if (id >= kCommandAddInFirst && id <= kCommandAddInLast) {
        StartAddInCommand(id - kCommandAddInFirst);
        return 0;
    }
    for (const CommandEntry& entry : kCommandTable)
        if (entry.id == id) {
            (this->*entry.handler)();
            break;
        }
    return 0;
}

// The message carries no number; it is read from the hand-over store, and without one the display
// stays as it is. A non-zero wParam also asks for a call, which is left to the kTimerAutoCall
// timer and not placed here.
int64_t CMainWindow::OnDialHandOver(uint64_t wParam, int64_t) {
    std::optional<std::string> number = ReadHandOverNumber();
    if (!number) return 0;
    displayNumber = *number;
    NormaliseEnteredNumber(displayNumber, settings.internationalPrefix, settings.nationalPrefix);
    DrawNumberArea();
    if (wParam != 0) {
        StartParams().autoCall = true;
        timers_.SetTimer(kTimerAutoCall, 3000);
        DrawStatusLine();
    }
    return 0;
}

int64_t CMainWindow::OnSpeedDialChanged(uint64_t wParam, int64_t) {
    RefreshSpeedDialTip(static_cast<int>(wParam));
    return 0;
}

// wParam 1 changes the microphone and 2 the speaker. Both devices are then stored and applied
// together, and any muting ends.
int64_t CMainWindow::OnAudioDevice(uint64_t wParam, int64_t lParam) {
    if (wParam == 1)
        settings.microphoneDevice = static_cast<int32_t>(lParam);
    else if (wParam == 2)
        settings.speakerDevice = static_cast<int32_t>(lParam);
    WriteAudioDevices({settings.speakerDevice, settings.microphoneDevice});
    ApplyAudioDevices();
    muted = false;
    DrawStatusLine();
    // The handset's number is one lower than the setting: 2 sends 1, while 1 and 0 both send 0.
    TellHandset(7, settings.speakerDevice > 0 ? settings.speakerDevice - 1 : 0);
    return 0;
}

int64_t CMainWindow::OnActivateRequest(uint64_t, int64_t) {
    // show() alone would leave a minimised window minimised.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    return 0;
}

// The Exit key logs off: the log-on dialog comes back, and its Close ends the program.
void CMainWindow::OnExit() { LogOff(); }

void CMainWindow::OnMinimize() { showMinimized(); }

void CMainWindow::OnCallKey() { PlaceCall(); }

void CMainWindow::OnHangUpKey() { HangUp(true); }

void CMainWindow::OnDeleteLast() {
    // pop_back on an empty string is undefined behaviour, hence the test.
    if (!displayNumber.empty()) displayNumber.pop_back();
    DrawNumberArea();
}

void CMainWindow::closeEvent(QCloseEvent* e) {
    // Second round: DestroyWindow has taken everything down and called close() again, so nothing
    // is left but to accept.
    if (destroyed_) {
        e->accept();
        return;
    }
    // A further close request while the engine is still shutting down must not run the sequence
    // again.
    if (!closing_) {
        closing_ = true;
        // The steps are only filled in here; RunCloseSequence decides on their order. Each
        // callback tests its object, because the engine, the service and the access interface may
        // not exist at this point.
        CloseSteps steps;
        // A phone closed by its cancelled first-run wizard never loaded the call list.
        if (!creationAbandoned_) steps.saveCallList = [this] { SaveCallList(callList); };
        steps.stopRegistrationRetry = [this] { timers_.KillTimer(kTimerRegistrationRetry); };
        steps.releaseAccessClient = [this] {
            if (access_) access_->ReleaseAtClose();
        };
        steps.requestServiceStop = [this] {
            serviceActive = false;
            if (service_) service_->state.stopRequested = true;
        };
        // Without a loaded engine there is nothing to read, and the stored volumes stay as they
        // are.
        steps.saveVolumes = [this] {
            if (rtc_) SaveVolumes(rtc_->GetVolume(RtcEngine::kMicrophone), rtc_->GetVolume(RtcEngine::kSpeaker));
        };
        steps.prepareEngineShutdown = [this] {
            // The window goes when the engine reports its clean-up done; hidden until then.
            if (rtc_ && rtc_->PrepareShutdown() == 0) waitingForEngine_ = true;
        };
        steps.releaseTokenCipher = [this] {
            if (service_) service_->state.tokenKey.Release();
        };
        steps.savePopups = [this] {
            if (service_) service_->popups.Save();
        };
        RunCloseSequence(steps, settings.cyberCafe);
    }
    if (waitingForEngine_) {
        hide();
        e->ignore();
        return;
    }
    // Without a SIP engine there is no clean-up to wait for: the window goes at once.
    DestroyWindow();
    e->accept();
}

// Also ends a close that had to wait for the engine. destroyed_ is set first because close() below
// can lead back into closeEvent. The timers stop before the objects go, so that no timer finds
// them half gone.
void CMainWindow::DestroyWindow() {
    if (destroyed_) return;
    destroyed_ = true;
    for (int id : {kTimerRegistrationRetry, kTimerUnattended, kTimerKeyHeld, kTimerAutoCall, kTimerCallClock,
                   kTimerMinutesShown})
        timers_.KillTimer(id);
    handset_.reset();
    access_.reset();  // sends what it still holds for clients
    // From here on no message from another program can reach the window.
    endpoint_.reset();
    service_.reset();  // its workers end first: they may still ask for the engine's address
    enginePresent_ = false;
    rtc_.reset();
    if (isVisible())
        close();
    else if (waitingForEngine_ || creationAbandoned_)
        QCoreApplication::quit();  // hidden (or never shown): no close ends the program now
}

void CMainWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setFocus();
    // Any point of the body that is not a control drags the phone.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // Used only where the window system cannot move the window itself; mouseMoveEvent then keeps
    // this distance between pointer and corner.
    dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CMainWindow::mouseMoveEvent(QMouseEvent* e) {
    if (dragOffset_) move(e->globalPosition().toPoint() - *dragOffset_);
}

void CMainWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) dragOffset_.reset();
}

void CMainWindow::paintEvent(QPaintEvent*) {
    if (!rtcLoadRequested_) {
        // Posted: the loading thread holds the dynamic loader, which the first flush to the
        // screen must not wait for. The web module first: the log-on's first request waits for it.
        rtcLoadRequested_ = true;
        // Bound to the window as context, so Qt drops the call if the window is destroyed before
        // it runs.
        QMetaObject::invokeMethod(this, [this] {
            StartLoadingWebTransfer();
            LoadRtc();
        }, Qt::QueuedConnection);
    }
    QPainter p(this);
    // Null rectangles draw the whole skin at its own size; the texts are painted over it, so it
    // has to come first.
    if (!skin_.Draw(p, nullptr, nullptr)) p.fillRect(rect(), palette().window());
    if (inCall && minutesShown)
        PaintMinutesRemaining(p);
    else
        PaintNumberArea(p);
    PaintStatusLine(p);
    PaintBalanceLine(p);
}

// Wipes an area by copying the same rectangle of the skin back over it, which fits because the
// window is exactly as large as the picture. Without a skin nothing is drawn.
void CMainWindow::RestoreSkin(QPainter& p, const SkinRect& area) { skin_.Draw(p, &area, &area); }
