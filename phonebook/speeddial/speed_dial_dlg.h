/*
 * Declares a dialog, built on the coloured base dialog, that holds one table and six buttons
 * working on its rows. The table and the buttons are exposed through accessors, and the edit,
 * remove, move and dial operations are public as well.
 */
#pragma once
// "Speed Dial Management": the twelve entries with their keys; edit, remove, reorder and dial.
#include <array>

#include "contacts/phone_book_actions.h"
#include "widgets/col_dialog.h"

class QPushButton;
class QTableWidget;

class CSpeedDial : public CColDialog {
    Q_OBJECT
public:
    CSpeedDial(uint32_t backgroundColour, uint32_t listColour, PhoneBookActions actions, QWidget* parent = nullptr);

    QTableWidget* list() const { return list_; }
    QPushButton* button(int id) const;

    void Edit();
    void Remove();
    void Move(int offset);  // -1 up, +1 down
    void Dial();

public slots:
    // QDialog's accept() and reject() both end in done(), so this override sees either way of
    // closing.
    void done(int result) override;

private:
    void Placement();
    void Fill();
    void UpdateButtons(int row);
    void SetRow(int row, const std::string& number, const std::string& comment);
    std::string Cell(int row, int column) const;

    uint32_t listColour_;
    PhoneBookActions actions_;
    QTableWidget* list_;
    QPushButton* up_;
    QPushButton* edit_;
    QPushButton* remove_;
    QPushButton* dial_;
    QPushButton* down_;
    QPushButton* close_;
    bool saved_ = false;
};
