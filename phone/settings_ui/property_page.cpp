/*
 * Gives the settings pages a shared layout, a picture beside a column of controls, and common
 * helpers for texts, messages and reaching the owner. The sheet calls Attach when a page is added
 * and Activate each time it shows the page; Activate runs OnInitDialog once and OnSetActive every
 * time. Before Attach there is no sheet, and SetModified and SendToOwner then do nothing.
 */
#include "settings_ui/property_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "resources/resource_paths.h"
#include "resources/string_table.h"
#include "settings_ui/property_sheet.h"
#include "window/picture_panel.h"
#include "window/required_label.h"
#include "window/window_message.h"

namespace {

constexpr uint32_t kCaptionString = 129;  // "Internet Telephone"
constexpr QSize kPictureSize{120, 260};

}  // namespace

CPropertyPage::CPropertyPage(int dialogId, std::string_view caption)
    : dialogId_(dialogId),
      caption_(QString::fromStdString(DialogCaption(static_cast<uint32_t>(dialogId), caption)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    picture_ = new CPicturePanel(this);
    picture_->setFixedSize(kPictureSize);
    row->addWidget(picture_, 0, Qt::AlignTop);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 4, 4, 4);
    heading_ = new QLabel(caption_, this);
    QFont bold = heading_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading_->setFont(bold);
    heading_->hide();
    body_->addWidget(heading_);
    row->addLayout(body_, 1);
}

void CPropertyPage::Attach(CPropertySheet* sheet, bool wizard)
{
    sheet_ = sheet;
    // A tabbed sheet already shows the caption on the tab, so the heading appears in a wizard
    // only.
    heading_->setVisible(wizard);
}

void CPropertyPage::Activate()
{
    if (!created_) {
        // Set before the call, so IsCreated already answers true inside OnInitDialog and a nested
        // Activate could not initialise the page twice.
        created_ = true;
        OnInitDialog();
    }
    OnSetActive();
}

void CPropertyPage::OnInitDialog() { picture_->SetImage(PhoneResource::kPagePicture); }

QString CPropertyPage::Text(int control, std::string_view english) const
{
    return QString::fromStdString(DialogText(static_cast<uint32_t>(dialogId_), static_cast<uint32_t>(control), english));
}

QLabel* CPropertyPage::AddParagraph(int control, std::string_view english)
{
    auto* label = new QLabel(Text(control, english), this);
    label->setWordWrap(true);
    body_->addWidget(label);
    return label;
}

CRequiredLabel* CPropertyPage::RequiredLabel(int control, std::string_view english)
{
    // Unlike AddParagraph, this leaves the label out of Body(); the caller has to place it in a
    // layout.
    auto* label = new CRequiredLabel(Text(control, english), this);
    label->setAutoFillBackground(false);
    return label;
}

void CPropertyPage::SetModified(bool changed)
{
    // Passing false has no effect: it does not turn Apply off again.
    if (sheet_ && changed) sheet_->PageModified();
}

void CPropertyPage::ShowMessage(uint32_t stringId, QWidget* focus)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(LoadString(kCaptionString)),
                    QString::fromStdString(LoadString(stringId)), QMessageBox::Ok, this);
    box.exec();
    // exec returns once the box is closed, so the focus moves only after the user has answered.
    if (focus) focus->setFocus();
}

int64_t CPropertyPage::SendToOwner(uint32_t message, int64_t lParam)
{
    MessageTarget* owner = sheet_ ? sheet_->Owner() : nullptr;
    // Without a sheet or an owner the answer is 0, which a caller cannot tell from an owner that
    // answers 0.
    return owner ? owner->SendMessage(message, 0, lParam) : 0;
}
