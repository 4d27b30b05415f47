#pragma once
// "Call List" (dialog 315): the last numbers called with one key each, so that a number can be
// chosen with the keyboard's or a handset's digit keys. Modeless over the main window; Select and
// a double click send WM_PHONE_CALL_LIST_PICKER 2 to it, Cancel (and Escape) 1.
#include <array>
#include <string>

#include <QDialog>

class QPushButton;
class QTableWidget;

class CCallListPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 10;
    // Text keys of the two column headings (the list itself is control 1015).
    static constexpr int kIdKeyHeading = 1016, kIdNumberHeading = 1017;

    CCallListPicker(QWidget* mainWindow, const std::array<std::string, kRows>& numbers, int count);

    // The selected row, -1 when none.
    int SelectedRow() const;
    // A digit key: '1' to '9' the rows 1 to 9, '0' the tenth; only rows within the count.
    void SelectByKey(char digit);
    // Up (-1) or down (+1) within the rows of the list.
    void MoveSelection(int delta);

    QTableWidget* List() const { return list_; }
    QPushButton* SelectButton() const { return selectButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void Report(int wParam);
    void SelectRow(int row);

    int count_;
    QTableWidget* list_ = nullptr;
    QPushButton* selectButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
