/*
 * Builds a small form with two text fields, filled from the strings passed in, and hands back
 * edited values only after a valid OK. The constructor wires the OK and Cancel buttons to accept()
 * and reject(). accept() checks the typed text before it replaces the stored strings, so the
 * getters keep the earlier values after a cancel or a refused OK.
 */
#include "speeddial/speed_dial_props_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "resources/dialogs.h"
#include "resources/strings.h"
#include "widgets/dialog_texts.h"
#include "widgets/images.h"
#include "widgets/message_box.h"

using pbook::dialog::kSpeedDialEntry;

namespace {
constexpr int kMaxTypedChars = 30;

QString Label(int edit, const char* english) {
    return pbook::DialogLabel(kSpeedDialEntry, pbook::dialog::LabelOf(edit), english);
}

QLabel* IconLabel(int icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pbook::IconPixmap(icon, 32));
    return label;
}
}  // namespace

CSpeedDialProps::CSpeedDialProps(const std::string& number, const std::string& comment, uint32_t backgroundColour,
                                 QWidget* parent)
    : CColDialog(backgroundColour, parent),
      number_(number),
      comment_(comment),
      numberEdit_(new QLineEdit(QString::fromStdString(number), this)),
      commentEdit_(new QLineEdit(QString::fromStdString(comment), this)) {
    setObjectName("speedDialProps");
    setWindowTitle(QString::fromStdString(pbook::DialogCaption(kSpeedDialEntry, "Edit Speed Dial Entry")));
    numberEdit_->setObjectName("edit1001");
    commentEdit_->setObjectName("edit1002");
    // setMaxLength also cuts text already in the field: a 40-character comment shows its first 30,
    // while comment_ keeps all 40 until OK is accepted.
    numberEdit_->setMaxLength(kMaxTypedChars);
    commentEdit_->setMaxLength(kMaxTypedChars);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pbook::TranslateButtons(buttons, kSpeedDialEntry);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSpeedDialProps::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSpeedDialProps::reject);
    auto* grid = new QGridLayout(this);
    // The icon spans two rows, so it stands beside both the label and the field of its block.
    grid->addWidget(IconLabel(pbook::kIconTelephone, this), 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(Label(1001, "Phone Number"), this), 0, 1);
    grid->addWidget(numberEdit_, 1, 1);
    grid->addWidget(IconLabel(pbook::kIconPerson, this), 2, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(Label(1002, "Contact / Comment"), this), 2, 1);
    grid->addWidget(commentEdit_, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    setMinimumWidth(300);
}

void CSpeedDialProps::accept() {
    std::string number = numberEdit_->text().trimmed().toStdString();
    std::string comment = commentEdit_->text().trimmed().toStdString();
    // A comment needs a number, but both fields may be empty, which is how an entry is blanked. On
    // refusal the base accept() isn't reached, so the dialog stays open with the typed text.
    if (!comment.empty() && number.empty()) {
        pbook::ShowMessage(this, pbook::LoadString(128), pbook::LoadString(2105));
        return;
    }
    number_ = number;
    comment_ = comment;
    CColDialog::accept();
}
