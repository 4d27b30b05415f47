/*
 * Edits a contact's details in a form and writes them back only when they pass the check on OK.
 * The constructor makes one edit box per field except the display name, indexed like
 * ContactDetails, and lays them out. accept reads the boxes into a copy, rebuilds the display name
 * from first and last name, and stores the result in the caller's object through details_, so that
 * object must outlive the dialog.
 */
#include "contacts/contact_dlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/dialogs.h"
#include "resources/strings.h"
#include "widgets/dialog_texts.h"
#include "widgets/images.h"
#include "widgets/message_box.h"

namespace {

constexpr int kFirstNumberEdit = 114;  // edit 114 + k holds number index 4 + k
constexpr uint32_t kProgramNameString = 128;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The label of edit box `edit`, in the pack's words.
QString EditLabel(int edit, const char* english) {
    return pbook::DialogLabel(pbook::dialog::kContactDetails, pbook::dialog::LabelOf(edit), english);
}

// Used for the numbers only; names and company are stored as typed.
std::string Trimmed(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* IconLabel(int icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pbook::IconPixmap(icon, 32));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

}  // namespace

CContactDlg::CContactDlg(ContactDetails& details, bool newContact, uint32_t backgroundColour, QWidget* parent)
    : CColDialog(backgroundColour, parent), details_(details) {
    setObjectName("contactDialog");
    const std::string& first = details[kFirstName];
    const std::string& last = details[kLastName];
    // An existing contact is titled with first and last name if either is set, otherwise with its
    // stored display name.
    if (newContact) setWindowTitle(Q(pbook::LoadString(1317)));
    else setWindowTitle(Q((!first.empty() || !last.empty() ? first + " " + last : details[kDisplayName]) +
                          pbook::LoadString(1316)));

    // Control number of each field's edit box, kept so that the label lambda below can find the
    // label that belongs to it.
    std::array<int, kContactFieldCount> controls{};
    for (size_t i = 0; i < edits_.size(); ++i) {
        // The display name has no box; its entry in edits_ stays null, and Edit returns null for
        // it.
        if (i == kDisplayName) continue;
        edits_[i] = new QLineEdit(Q(details[i]), this);
        // Numbers count up from Business: kBusiness gets 114, the field after it 115. This relies
        // on the number fields being consecutive, as do the loops from kBusiness to kOther.
        controls[i] = i == kFirstName ? 1001 : i == kLastName ? 1002 : i == kCompany ? 1003 : kFirstNumberEdit + int(i) - kBusiness;
        edits_[i]->setObjectName(QString("edit%1").arg(controls[i]));
    }
    auto label = [&](size_t index, const char* english) { return new QLabel(EditLabel(controls[index], english), this); };

    auto* names = new QGridLayout;
    names->addWidget(IconLabel(pbook::kIconPerson, this), 0, 0, 3, 1);
    const std::pair<size_t, const char*> nameRows[] = {{kFirstName, "First Name"}, {kLastName, "Last Name"}, {kCompany, "Company"}};
    int row = 0;
    for (const auto& [index, english] : nameRows) {
        names->addWidget(label(index, english), row, 1);
        names->addWidget(edits_[index], row++, 2);
    }
    names->setColumnMinimumWidth(0, 44);
    names->setColumnStretch(2, 1);

    auto* numbers = new QGridLayout;
    numbers->addWidget(IconLabel(pbook::kIconTelephone, this), 0, 0, 3, 1);
    const std::pair<size_t, const char*> left[] = {{kHome, "Home"}, {kBusiness, "Business"}, {kMobile, "Mobile"}};
    const std::pair<size_t, const char*> right[] = {{kHome2, "Home 2"}, {kBusiness2, "Business 2"}, {kOther, "Other"}};
    // Each row pairs a left and a right number, so row 0 holds Home and Home 2.
    for (int r = 0; r < 3; ++r) {
        numbers->addWidget(label(left[r].first, left[r].second), r, 1);
        numbers->addWidget(edits_[left[r].first], r, 2);
        numbers->addWidget(label(right[r].first, right[r].second), r, 3);
        numbers->addWidget(edits_[right[r].first], r, 4);
    }
    numbers->setColumnMinimumWidth(0, 44);
    numbers->setColumnStretch(2, 1);
    numbers->setColumnStretch(4, 1);
    // Tab order follows the numbers' control order (Business first), like the dialog resource.
    for (size_t i = kBusiness; i < kOther; ++i) setTabOrder(edits_[i], edits_[i + 1]);
    setTabOrder(edits_[kCompany], edits_[kBusiness]);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pbook::TranslateButtons(buttons, pbook::dialog::kContactDetails);
    connect(buttons, &QDialogButtonBox::accepted, this, &CContactDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CContactDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(names);
    layout->addWidget(Separator(this));
    layout->addLayout(numbers);
    layout->addWidget(Separator(this));
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

void CContactDlg::accept() {
    // Works on a copy, so a failed check leaves the caller's details as they were.
    ContactDetails edited = details_;
    edited[kFirstName] = edits_[kFirstName]->text().toStdString();
    edited[kLastName] = edits_[kLastName]->text().toStdString();
    edited[kCompany] = edits_[kCompany]->text().toStdString();
    edited[kDisplayName] = edited[kFirstName] + " " + edited[kLastName];
    for (size_t i = kBusiness; i <= kOther; ++i) edited[i] = Trimmed(edits_[i]);
    // With both names empty the join leaves just the one space, which is how a nameless contact is
    // recognised.
    if (edited[kDisplayName] == " ") {
        pbook::ShowMessage(this, pbook::LoadString(kProgramNameString), pbook::LoadString(1319));
        // Returning without the base accept keeps the dialog open with the typed text still in it.
        return;
    }
    details_ = edited;
    CColDialog::accept();
}
