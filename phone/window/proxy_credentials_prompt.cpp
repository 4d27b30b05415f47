/*
 * Lets a worker thread ask the user for proxy credentials and block until there is an answer. The
 * installed callback registers a PendingPrompt, posts the question through the window's
 * PromptRelay and sleeps on a condition variable until the prompt is marked answered, by the
 * dialog's result or by cancellation. One mutex guards the pending set, the cancelled flag, the
 * relay pointer and the prompts' contents.
 */
#include "window/proxy_credentials_prompt.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/thread_mailbox.h"
#include "resources/string_table.h"

namespace {

// Shared by the waiting worker and the posted closure, since a cancelled worker may return while
// the dialog is still open. Answered without credentials means declined or cancelled.
struct PendingPrompt {
    bool answered = false;
    std::optional<ProxyCredentials> credentials;
};

std::mutex promptMutex;
std::condition_variable promptAnswered;
std::set<std::shared_ptr<PendingPrompt>> pendingPrompts;
bool promptsCancelled = false;

// The caller holds promptMutex. Entries are only marked here; each worker removes its own after
// waking.
void CancelPromptsLocked()
{
    promptsCancelled = true;
    for (const auto& pending : pendingPrompts) pending->answered = true;
    promptAnswered.notify_all();
}

// The window's end of the prompts: the workers hand it their questions. It goes with the window,
// and no question is handed to it after that.
struct PromptRelay : QObject {
    explicit PromptRelay(QObject* window) : QObject(window), calls(this) {}
    ~PromptRelay() override;
    ThreadMailbox calls;
};

PromptRelay* promptRelay = nullptr;  // under promptMutex

PromptRelay::~PromptRelay()
{
    std::lock_guard lock(promptMutex);
    // A relay that a later install has replaced must not cancel the prompts of its successor.
    if (promptRelay != this) return;
    promptRelay = nullptr;
    CancelPromptsLocked();
}

std::string ProxyName(const RequestValues& request)
{
    if (request.proxy.mode == 2 && !request.proxy.address.empty()) return request.proxy.address;
    return request.host;
}

}  // namespace

CProxyCredentialsDialog::CProxyCredentialsDialog(QWidget* parent, const std::string& proxyName) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(LoadApplicationTitle()));
    const auto text = [](uint32_t id) { return QString::fromStdString(LoadString(id)); };
    auto* form = new QFormLayout(this);
    // QLabel may take its text for HTML, so the name is escaped.
    form->addRow(new QLabel(text(2012).arg(QString::fromStdString(proxyName).toHtmlEscaped())));
    user_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(text(2013), user_);
    form->addRow(text(2014), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text(2000));
    buttons->button(QDialogButtonBox::Cancel)->setText(text(2001));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ProxyCredentials CProxyCredentialsDialog::Credentials() const
{
    return ProxyCredentials{user_->text().toStdString(), password_->text().toStdString()};
}

void InstallProxyCredentialsPrompt(QWidget* window)
{
    auto* relay = new PromptRelay(window);
    {
        std::lock_guard lock(promptMutex);
        promptRelay = relay;
        promptsCancelled = false;
    }
    QPointer<QWidget> owner(window);
    ServiceRequest::SetCredentialsPrompt([owner](const RequestValues& request) -> std::optional<ProxyCredentials> {
        auto pending = std::make_shared<PendingPrompt>();
        const std::string proxyName = ProxyName(request);
        std::unique_lock lock(promptMutex);
        // The window cancels prompts before it goes, so its relay exists while this is false.
        if (promptsCancelled || !promptRelay) return std::nullopt;
        pendingPrompts.insert(pending);
        // Posted under the mutex, which the relay's destructor also takes, so the relay cannot go
        // away in the middle of the call. The callback must not run on the window thread: the wait
        // below would block the thread that has to show the dialog.
        promptRelay->calls.Post([owner, pending, proxyName] {
            std::optional<ProxyCredentials> answer;
            bool cancelled = false;
            {
                // Held only for this check: the dialog below runs its own event loop, and keeping
                // the mutex would block the workers and any cancellation.
                std::lock_guard lock(promptMutex);
                cancelled = promptsCancelled;
            }
            if (owner && !cancelled) {
                // The window may be destroyed while exec runs and takes the dialog, its child,
                // with it. The pointer is then null, no credentials are read and the delete does
                // nothing.
                QPointer<CProxyCredentialsDialog> dialog = new CProxyCredentialsDialog(owner, proxyName);
                const int result = dialog->exec();
                if (dialog && result == QDialog::Accepted) answer = dialog->Credentials();
                delete dialog.data();
            }
            std::lock_guard lock(promptMutex);
            pending->credentials = answer;
            pending->answered = true;
            promptAnswered.notify_all();
        });
        // Waiting releases the mutex, so the closure or a cancellation can take it. The condition
        // is checked again on each wake-up because notify_all also wakes workers whose own prompt
        // is still open.
        promptAnswered.wait(lock, [&] { return pending->answered; });
        pendingPrompts.erase(pending);
        return pending->credentials;
    });
}

void CancelProxyCredentialsPrompts()
{
    std::lock_guard lock(promptMutex);
    CancelPromptsLocked();
}
