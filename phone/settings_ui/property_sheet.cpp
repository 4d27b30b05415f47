#include "settings_ui/property_sheet.h"

#include <algorithm>
#include <utility>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/window_messages.h"
#include "resources/string_table.h"
#include "settings_ui/property_page.h"
#include "window/window_message.h"

namespace {

// Keyboard navigation never stops on an unchecked radio button of a group with a choice made:
// the checked one takes the keys instead.
QWidget* KeyTarget(QWidget* w)
{
    auto* radio = qobject_cast<QRadioButton*>(w);
    if (radio && !radio->isChecked() && radio->group() && radio->group()->checkedButton())
        return radio->group()->checkedButton();
    return w;
}

// The control Tab would reach first inside the page.
QWidget* FirstControl(QWidget* page)
{
    for (QWidget* w = page->nextInFocusChain(); w != page && page->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus)) return KeyTarget(w);
    return nullptr;
}

// The buttons' texts in the string table (the language pack's when one is loaded).
constexpr uint32_t kOkText = 2000, kCancelText = 2001, kApplyText = 2002, kHelpText = 2003, kBackText = 2004,
                   kNextText = 2005, kFinishText = 2006;

QPushButton* AddButton(QDialogButtonBox* box, uint32_t textId)
{
    auto* button = new QPushButton(QString::fromStdString(LoadString(textId)));
    box->addButton(button, QDialogButtonBox::ActionRole);
    return button;
}

}  // namespace

CPropertySheet::CPropertySheet(const QString& caption, Style style, MessageTarget* owner, QWidget* parent, int startPage)
    : QDialog(parent), style_(style), owner_(owner), startPage_(startPage)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    // The sheet grows with a page that shows more than it was built with.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* buttons = new QDialogButtonBox(this);
    if (style_ == Style::kTabbed) {
        tabs_ = new QTabWidget(this);
        tabs_->setUsesScrollButtons(false);  // every tab in sight
        layout->addWidget(tabs_);
        ok_ = AddButton(buttons, kOkText);
        cancel_ = AddButton(buttons, kCancelText);
        apply_ = AddButton(buttons, kApplyText);
        apply_->setEnabled(false);
        connect(tabs_, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabChanged);
        connect(ok_, &QPushButton::clicked, this, &CPropertySheet::OnOk);
        connect(apply_, &QPushButton::clicked, this, &CPropertySheet::OnApplyNow);
    } else {
        stack_ = new QStackedWidget(this);
        layout->addWidget(stack_);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);
        back_ = AddButton(buttons, kBackText);
        next_ = AddButton(buttons, kNextText);
        finish_ = AddButton(buttons, kFinishText);
        cancel_ = AddButton(buttons, kCancelText);
        connect(back_, &QPushButton::clicked, this, &CPropertySheet::OnBack);
        connect(next_, &QPushButton::clicked, this, &CPropertySheet::OnNext);
        connect(finish_, &QPushButton::clicked, this, &CPropertySheet::OnFinish);
    }
    help_ = AddButton(buttons, kHelpText);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(help_, &QPushButton::clicked, this, [this] {
        if (owner_) owner_->SendMessage(WM_COMMAND, MakeWParam(kCommandHelpPage, BN_CLICKED));
    });
    layout->addWidget(buttons);
    if (ok_) ok_->setDefault(true);
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    pages_.push_back(page);
    page->Attach(this, IsWizard());
    if (tabs_) {
        const bool reverting = std::exchange(revertingTab_, true);
        tabs_->addTab(page, page->Caption());
        revertingTab_ = reverting;
    } else {
        stack_->addWidget(page);
    }
}

void CPropertySheet::showEvent(QShowEvent* e)
{
    if (active_ < 0 && !pages_.empty()) Show(std::clamp(startPage_, 0, PageCount() - 1));
    QDialog::showEvent(e);
}

void CPropertySheet::Show(int index)
{
    active_ = index;
    CPropertyPage* page = Page(index);
    const bool reverting = std::exchange(revertingTab_, true);
    if (tabs_)
        tabs_->setCurrentIndex(index);
    else
        stack_->setCurrentIndex(index);
    revertingTab_ = reverting;
    page->Activate();
    // The first control of the page takes the keys (switching pages may already have put the
    // focus on it). A page with none enabled gives them to the default button: the focus would
    // stay on whichever button followed the last page's control (Back), and Return would press it.
    QWidget* target = page->isAncestorOf(focusWidget()) ? KeyTarget(focusWidget()) : FirstControl(page);
    if (!target) target = IsWizard() ? (finish_->isHidden() ? next_ : finish_) : ok_;
    if (target && target != focusWidget()) target->setFocus(Qt::TabFocusReason);
}

bool CPropertySheet::SetActivePage(CPropertyPage* page)
{
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return false;
    if (page == ActivePage()) return true;
    if (ActivePage() && !ActivePage()->OnKillActive()) return false;
    Show(static_cast<int>(it - pages_.begin()));
    return true;
}

void CPropertySheet::OnTabChanged(int index)
{
    if (revertingTab_ || index == active_ || index < 0) return;
    // The page being left stays in front while it checks its controls: its messages are about it.
    revertingTab_ = true;
    tabs_->setCurrentIndex(active_);
    revertingTab_ = false;
    if (ActivePage() && !ActivePage()->OnKillActive()) return;
    Show(index);
}

void CPropertySheet::SetWizardButtons(unsigned buttons)
{
    if (!IsWizard()) return;
    back_->setEnabled((buttons & kBack) != 0);
    const bool finish = (buttons & kFinish) != 0;
    next_->setVisible(!finish);
    finish_->setVisible(finish);
    next_->setEnabled((buttons & kNext) != 0);
    (finish ? finish_ : next_)->setDefault(true);
    (finish ? next_ : finish_)->setDefault(false);
}

void CPropertySheet::PageModified()
{
    if (apply_) apply_->setEnabled(true);
}

bool CPropertySheet::ApplyPages()
{
    if (ActivePage() && !ActivePage()->OnKillActive()) return false;
    for (CPropertyPage* page : pages_)
        if (page->IsCreated() && !page->OnApply()) return false;
    return true;
}

void CPropertySheet::OnOk()
{
    if (ApplyPages()) accept();
}

void CPropertySheet::OnApplyNow()
{
    if (ApplyPages()) apply_->setEnabled(false);
}

void CPropertySheet::OnBack()
{
    CPropertyPage* page = ActivePage();
    if (!page || active_ == 0 || !page->OnWizardBack() || !page->OnKillActive()) return;
    Show(active_ - 1);
}

void CPropertySheet::OnNext()
{
    CPropertyPage* page = ActivePage();
    if (!page || active_ + 1 >= PageCount() || !page->OnWizardNext() || !page->OnKillActive()) return;
    Show(active_ + 1);
}

void CPropertySheet::OnFinish()
{
    CPropertyPage* page = ActivePage();
    if (page && page->OnWizardFinish() && page->OnKillActive()) accept();
}
