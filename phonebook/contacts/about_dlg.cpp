/*
 * Builds the whole dialog in the constructor: the label texts go through Label under their control
 * numbers, and a grid places icon, texts and button. The widgets are children of the dialog, which
 * deletes them, and OK ends in accept.
 */
#include "contacts/about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

#include "resources/dialogs.h"
#include "resources/strings.h"
#include "widgets/dialog_texts.h"
#include "widgets/images.h"

using namespace pbook::dialog;

namespace {
QString Label(int control, const char* english) { return pbook::DialogLabel(kAbout, control, english); }
}  // namespace

CAboutDlg::CAboutDlg(uint32_t backgroundColour, QWidget* parent) : CColDialog(backgroundColour, parent) {
    setObjectName("aboutDialog");
    setWindowTitle(QString::fromStdString(pbook::DialogCaption(kAbout, "About PhoneBook")));
    auto* icon = new QLabel(this);
    icon->setObjectName("icon2003");
    icon->setPixmap(pbook::IconPixmap(pbook::kIconPhoneBook, 48));
    // The bold tags make this label rich text, so the title is escaped first; otherwise an angle
    // bracket in it would be read as markup.
    auto* title = new QLabel("<b>" + Label(kAboutTitle, "Phone Book").toHtmlEscaped() + "</b>", this);
    auto* version = new QLabel(Label(kAboutVersion, "Version 2.001"), this);
    auto* line1 = new QLabel(Label(kAboutLine1, "Contacts and speed dial for the Pelmora Internet Telephone."), this);
    auto* line2 = new QLabel(Label(kAboutLine2, "Contacts live in the Contacts folder of your home."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    pbook::TranslateButtons(buttons, kAbout);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
    auto* grid = new QGridLayout(this);
    // The icon spans the four text rows and stays at the top; the buttons go below in row 4,
    // across both columns.
    grid->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(line1, 2, 1);
    grid->addWidget(line2, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    grid->setHorizontalSpacing(14);
}
