#include "contacts/about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

#include "widgets/images.h"

CAboutDlg::CAboutDlg(uint32_t backgroundColour, QWidget* parent) : CColDialog(backgroundColour, parent) {
    setObjectName("aboutDialog");
    setWindowTitle("About PhoneBook");
    auto* icon = new QLabel(this);
    icon->setObjectName("icon2003");
    icon->setPixmap(pbook::IconPixmap(pbook::kIconPhoneBook, 48));
    auto* title = new QLabel("<b>Phone Book</b>", this);
    auto* version = new QLabel("Version 2.001", this);
    auto* line1 = new QLabel("Contacts and speed dial for the Pelmora Internet Telephone.", this);
    auto* line2 = new QLabel("Contacts live in the Contacts folder of your home.", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(line1, 2, 1);
    grid->addWidget(line2, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    grid->setHorizontalSpacing(14);
}
