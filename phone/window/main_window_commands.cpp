// The main window's commands besides dialling: the context menu (right mouse button, function
// key), its items, the accelerators Ctrl+C and Ctrl+V, and the add-ins it lists.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QShortcut>

#include "core/service_settings.h"
#include "core/window_messages.h"
#include "numbers/dialing_rules.h"
#include "resources/accelerator_table.h"
#include "service/service_client.h"
#include "service/web_links.h"
#include "window/about_box.h"
#include "window/call_list_picker.h"
#include "window/context_menu.h"
#include "window/main_window.h"

namespace {
// Menu items and accelerators both end as WM_COMMAND messages sent to the window, so a command
// runs the same way whichever of them started it. The handlers work on the window's own state:
// redial, paste and the call list picker put a number into displayNumber and redraw it, and leave
// placing the call to the user. The about box and the picker hold modalDialogOpen while they are
// up, which keeps the context menu and the picker from opening over them.
constexpr uint32_t kAcceleratorTable = 128;
}  // namespace

void CMainWindow::CreateCommands()
{
    for (const AcceleratorEntry& entry : LoadAccelerators(kAcceleratorTable)) {
        auto* shortcut = new QShortcut(QKeySequence(entry.keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        // The lambda outlives the loop, so it takes its own copy of the number.
        const uint32_t command = entry.command;
        connect(shortcut, &QShortcut::activated, this,
                [this, command] { SendMessage(WM_COMMAND, MakeWParam(static_cast<uint16_t>(command), 0)); });
    }
}

bool CMainWindow::ModalDialogOpen() const { return service_ && service_->state.modalDialogOpen; }

void CMainWindow::contextMenuEvent(QContextMenuEvent* e) { ShowContextMenu(e->globalPos()); }

void CMainWindow::OnContextMenuKey() { ShowContextMenu(QCursor::pos()); }

void CMainWindow::ShowContextMenu(const QPoint& globalPos)
{
    // The cyberCafe setting alone blocks the menu; with serviceLinks also on, it opens.
    if (!contextMenu_ || ModalDialogOpen() || (settings.cyberCafe && !settings.serviceLinks)) return;
    // Closing the old menu first sends its TellHandset(3, 0) before the new menu's TellHandset(3,
    // 1), so the last word to the handset is that a menu is open.
    if (openMenu_) openMenu_->close();
    contextMenu_->Prepare(inCall, callList);
    openMenu_ = contextMenu_->CreateMenu(this, [this](uint32_t command) {
        // Items of add-ins far down a long list have numbers past the command range: cut to
        // 16 bits they would be other commands.
        if (command > 0xFFFF) return;
        SendMessage(WM_COMMAND, MakeWParam(static_cast<uint16_t>(command), 0));
    });
    TellHandset(3, 1);
    connect(openMenu_, &QMenu::aboutToHide, this, [this] { TellHandset(3, 0); });
    // popup returns at once, so the end of the menu is learned from aboutToHide and not from this
    // call.
    openMenu_->popup(globalPos);
}

void CMainWindow::OnRedial()
{
    if (inCall) return;
    displayNumber = callList.numbers[0];
    DrawNumberArea();
}

void CMainWindow::OnCopy()
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(displayNumber), QClipboard::Clipboard);
}

// Also during a call: the call goes on, only the display changes.
void CMainWindow::OnPaste()
{
    displayNumber = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
    NormaliseEnteredNumber(displayNumber, settings.internationalPrefix, settings.nationalPrefix);
    // The cut comes after normalising, so the limit holds for the text that is really shown.
    if (displayNumber.size() > kMaxDisplayNumber) displayNumber.resize(kMaxDisplayNumber);
    DrawNumberArea();
}

void CMainWindow::OnAudioTuning() { RunAudioTuningWizard(); }

void CMainWindow::OnOptions() { OpenOptionsSheet(); }

int64_t CMainWindow::OnOpenOptions(uint64_t, int64_t)
{
    OnOptions();
    return 0;
}

void CMainWindow::OnLogOffCommand() { LogOff(); }

void CMainWindow::StartAddInCommand(int index)
{
    // A program that cannot be started is not reported.
    if (index >= 0 && index < static_cast<int>(addIns_.size())) StartAddIn(addIns_[index]);
}

void CMainWindow::OnAbout()
{
    if (!service_) return;
    service_->state.modalDialogOpen = true;
    const AboutBoxContents contents{windowTitle(), QString::fromStdString(service_->state.versionString),
                                    QString::fromStdString(settings.accountNumber),
                                    QString::fromStdString(HomePageAddress(ServiceSettings::HomePage()))};
    // exec runs its own event loop, in which the window can be destroyed and take the box, its
    // child, with it. The QPointer then turns null, and no member may be touched after that.
    QPointer<CAboutBox> box = new CAboutBox(this, contents);
    box->exec();
    if (!box) return;  // the window went while the box was open
    delete box.data();
    service_->state.modalDialogOpen = false;
}

void CMainWindow::OpenCallListPicker() { SendMessage(WM_PHONE_CALL_LIST_PICKER, 0); }

// wParam 0 opens the picker, 1 closes it without a choice and 2 takes the selected row first. The
// picker is shown without blocking, so modalDialogOpen stays set between these messages.
int64_t CMainWindow::OnCallListPicker(uint64_t wParam, int64_t)
{
    if (!service_) return 0;
    if (wParam == 0) {
        if (inCall || ModalDialogOpen() || callListPicker_) return 0;
        activateWindow();
        setFocus();
        service_->state.modalDialogOpen = true;
        callListPicker_ = new CCallListPicker(this, callList.numbers, callList.count);
        // The size has to be settled before the move, which centres the picker by its own
        // rectangle.
        callListPicker_->adjustSize();
        callListPicker_->move(frameGeometry().center() - callListPicker_->rect().center());
        callListPicker_->show();
        callListPicker_->raise();
        callListPicker_->activateWindow();
        return 0;
    }
    if ((wParam != 1 && wParam != 2) || !callListPicker_) return 0;
    if (wParam == 2) {
        const int row = callListPicker_->SelectedRow();
        // A row outside the list leaves the display as it was; the picker closes all the same.
        if (row >= 0 && row < callList.count) {
            displayNumber = callList.numbers[row];
            DrawNumberArea();
        }
    }
    callListPicker_->hide();
    // deleteLater lets the picker finish an event it may still be handling. The pointer is cleared
    // at once, so a repeated 1 or 2 does nothing and a 0 can open a new picker.
    callListPicker_->deleteLater();
    callListPicker_ = nullptr;
    service_->state.modalDialogOpen = false;
    // Without a window manager nobody else gives the keys back to the phone.
    activateWindow();
    setFocus();
    return 0;
}
