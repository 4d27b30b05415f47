#pragma once
// "Contact Details": a contact's names, company and six numbers, for a new or an existing contact.
#include <array>

#include "contacts/contact_entry.h"
#include "widgets/col_dialog.h"

class QLineEdit;

class CContactDlg : public CColDialog {
    Q_OBJECT
public:
    // On OK `details` holds the edited values; on Cancel it is left alone.
    CContactDlg(ContactDetails& details, bool newContact, uint32_t backgroundColour, QWidget* parent = nullptr);

    QLineEdit* Edit(size_t index) const { return edits_[index]; }

public slots:
    void accept() override;

private:
    ContactDetails& details_;
    std::array<QLineEdit*, kContactFieldCount> edits_{};
};
