#pragma once
// The number popup under the selected contact: its numbers, one row each; a click dials the
// number or adds it to the speed-dial entries, depending on the mode.
#include <string>

#include "contacts/phone_book_actions.h"
#include "widgets/col_dialog.h"

class CEListCtrl;
class CMenuEx;
class ContactStore;
class QTreeView;
class QTreeWidgetItem;

class CPhoneNumber : public CColDialog {
    Q_OBJECT
public:
    enum class Mode { Call, SpeedDial };

    CPhoneNumber(ContactStore& store, Mode mode, uint32_t backgroundColour, uint32_t listColour,
                 PhoneBookActions actions, QWidget* owner);
    // Shows the popup below the tree's selected item.
    void ShowBelowSelection(QTreeView* tree);

    Mode mode() const { return mode_; }
    CEListCtrl* list() const { return list_; }
    const std::string& contactName() const { return contactName_; }

    void DialSelected();
    void AddFromContact();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnRowClicked(QTreeWidgetItem* item);
    void OnMenuCommand(int command);

    ContactStore& store_;
    Mode mode_;
    uint32_t listColour_;
    PhoneBookActions actions_;
    std::string contactName_;
    CEListCtrl* list_;
    CMenuEx* menu_;
};
