/*
 * Builds the About dialog once, in its constructor, from the texts the caller passes in and
 * captions looked up by control number. A picture stands on the left and a two-column grid on the
 * right, with the buttons in the grid's last row. OK is handled by the dialog itself, while Help
 * is passed on to the parent as a command message.
 */
#include "window/about_box.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "core/window_messages.h"
#include "resources/resource_paths.h"
#include "resources/string_table.h"
#include "window/hyper_link.h"
#include "window/picture_panel.h"
#include "window/window_message.h"

namespace {

constexpr uint32_t kDialogId = 100;

QString Text(int control, const char* english)
{
    return QString::fromStdString(DialogText(kDialogId, static_cast<uint32_t>(control), english));
}

QFrame* Line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

CAboutBox::CAboutBox(QWidget* parent, const AboutBoxContents& contents) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(DialogCaption(kDialogId, "About Internet Telephone")));

    picture_ = new CPicturePanel(this);
    picture_->SetImage(PhoneResource::kPagePicture);
    title_ = new QLabel(contents.title, this);
    // The label hands out its font as read-only, so a copy is made bold and set back.
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    version_ = new QLabel(contents.version, this);
    account_ = new QLabel(contents.accountNumber, this);
    for (QLabel* field : {title_, version_, account_}) field->setTextInteractionFlags(Qt::TextSelectableByMouse);

    link_ = new CHyperLink(this);
    // The cursor is set on the class, not on this one link.
    CHyperLink::SetLinkCursor(LoadCursorResource(PhoneResource::kHandCursor));
    link_->SetURL(contents.url, QString());
    // Only the host is shown; the full URL with its scheme remains the link's target.
    link_->SetLinkText(QUrl(contents.url).host());
    link_->Attach();
    link_->show();  // setting the URL hid it

    okButton_ = new QPushButton(Text(1, "OK"), this);
    okButton_->setDefault(true);
    helpButton_ = new QPushButton(Text(kIdHelp, "Help"), this);
    // Push buttons in a dialog become the default when they get the focus. Switching that off for
    // Help keeps Enter on OK.
    helpButton_->setAutoDefault(false);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    // Help is the main window's command: the service's help page.
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        // Without a parent there is no window to take the command, and Help does nothing.
        if (parentWidget()) PostWindowMessage(parentWidget(), WM_COMMAND, MakeWParam(kIdHelp, BN_CLICKED));
    });

    auto* fields = new QGridLayout;
    fields->addWidget(title_, 0, 0, 1, 2);
    fields->addWidget(Line(this), 1, 0, 1, 2);
    fields->addWidget(new QLabel(Text(kIdVersionLabel, "Version:"), this), 2, 0);
    fields->addWidget(version_, 2, 1);
    fields->addWidget(new QLabel(Text(kIdAccountLabel, "Account Number:"), this), 3, 0);
    fields->addWidget(account_, 3, 1);
    fields->addWidget(Line(this), 4, 0, 1, 2);
    fields->addWidget(link_, 5, 0, 1, 2, Qt::AlignLeft);
    // Row 6 stays empty and takes the spare height, which pushes the buttons in row 7 down to the
    // bottom edge beside a taller picture.
    fields->setRowStretch(6, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(helpButton_);
    fields->addLayout(buttons, 7, 0, 1, 2);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture_, 0, Qt::AlignTop);
    layout->addLayout(fields, 1);
    // The dialog keeps the size its contents ask for, so longer captions widen it and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLabel* CAboutBox::Field(int id) const
{
    switch (id) {
    case kIdVersion: return version_;
    case kIdTitle: return title_;
    case kIdAccountNumber: return account_;
    // The link and the picture also have ids but are not labels; they are reached through Link()
    // and Picture().
    default: return nullptr;
    }
}
