// Pop-up messages in the main window: the due one shown at a moment (after a fetch, before a
// call, after a call), the one pop-up window at a time, and the fetch every two hours (timer 12).
#include <ctime>

#include "service/popups_session.h"
#include "window/popups_window.h"
#include "service/service_client.h"
#include "service/session_settings.h"
#include "core/start_parameters.h"
#include "window/main_window.h"
#include "core/window_messages.h"

namespace {

constexpr int kPopupPollInCallMs = 120000;
constexpr int kPopupPollMs = 7200000;

}  // namespace

int64_t CMainWindow::OnShowPopup(uint64_t wParam, int64_t)
{
    return ShowDuePopup(static_cast<int>(wParam));
}

int64_t CMainWindow::OnPopupClosed(uint64_t, int64_t)
{
    popup_ = nullptr;
    return 0;
}

int CMainWindow::ShowDuePopup(int moment)
{
    ServiceClient* service = Service();
    if (!service) return 0;
    const std::time_t now = std::time(nullptr);
    const std::optional<PopupRecord> due = service->popups.DuePopup(moment, now);
    if (!due || popup_) return 0;
    const std::string address = PopupAddress(due->name, service->state.current.Get().host);
    if (address.empty()) return 0;
    popup_ = new CPopups(this, *service, address, [this] { SendMessage(WM_POPUP_CLOSED); });
    popup_->Place(due->cx, due->cy);
    popup_->show();
    service->popups.MarkShown(due->name, now);
    return 1;
}

void CMainWindow::OnPopupPollTimer()
{
    ServiceClient* service = Service();
    if (!service) return;
    if (inCall) {
        timers_.SetTimer(kTimerPopupPoll, kPopupPollInCallMs);
        return;
    }
    timers_.SetTimer(kTimerPopupPoll, kPopupPollMs);
    if (service->state.popupsAllowed && settings.displayPopups) {
        service->SetSettings(SnapshotSessionSettings(settings, StartParams()));
        service->StartPopupsSession();
    }
}
