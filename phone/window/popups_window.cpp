#include "window/popups_window.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QDesktopServices>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "resources/string_table.h"
#include "window/page_shape.h"
#include "service/service_client.h"

namespace {

constexpr uint32_t kTitleString = 130;  // "% Messaging"

// The page's own text only: nothing it names is read, neither a file of this computer (which
// could be endless, /dev/zero) nor anything else.
class CBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

QString ErrorPage(const std::string& address)
{
    return QStringLiteral("<html><body><h3>This page cannot be displayed</h3><p>%1</p></body></html>")
        .arg(QString::fromStdString(address).toHtmlEscaped());
}

}  // namespace

CPopups::CPopups(QWidget* owner, ServiceClient& service, const std::string& address, std::function<void()> closed)
    : QWidget(owner, Qt::Window | Qt::Dialog), closed_(std::move(closed))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(ReplaceFirstPercent(LoadString(kTitleString), "Pelmora")));
    browser_ = new CBrowser(this);
    browser_->setOpenLinks(false);
    browser_->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    connect(browser_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    });
    // Escape closes it too: without a window manager (a kiosk, a bare X session) the frame's
    // close button is not there and the page would cover the phone for good.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    browser_->document()->setBaseUrl(QUrl(QString::fromStdString(address)));
    QPointer<CPopups> self(this);
    service.FetchPage(address, [self, address](bool ok, std::string body) {
        if (!self) return;
        // A page the view cannot lay out quickly (tables nested deeply, too many elements) is
        // shown as a page that failed to load: laying it out would freeze or crash the phone.
        const bool shown = ok && FitsRichTextView(MeasurePage(body));
        self->browser_->setHtml(shown ? QString::fromStdString(body) : ErrorPage(address));
        self->loaded_ = shown;
    });
}

void CPopups::Place(int cx, int cy)
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QSize available = screen ? screen->size() : QSize(1024, 768);
    resize(std::min(cx, available.width() - 20), std::min(cy, available.height() - 20));
    // Centred with its final size, so the page sits over the phone whatever its size.
    if (parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(parentWidget()->frameGeometry().center());
        move(frame.topLeft());
    }
}

// A new pop-up is the active window, as a shown frame window is: the keys (Escape) reach it.
void CPopups::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    raise();
    activateWindow();
}

void CPopups::closeEvent(QCloseEvent* e)
{
    if (closed_) closed_();
    closed_ = nullptr;
    e->accept();
    // The keys go back to the phone; without a window manager nobody else would hand them on.
    if (isActiveWindow() && parentWidget()) parentWidget()->activateWindow();
}
