#pragma once
// A modal property sheet, either tabbed (OK, Cancel, Apply, Help) or a wizard (Back, Next or
// Finish, Cancel, Help). Pages are created when first shown, and only created pages are applied.
// OK applies them in order and closes unless one refuses; Apply does the same and stays; Cancel
// (and Escape) closes without applying. Return presses OK, Next or Finish.
#include <cstdint>
#include <vector>

#include <QDialog>
#include <QString>

class CPropertyPage;
class MessageTarget;
class QPushButton;
class QStackedWidget;
class QTabWidget;

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    enum class Style { kTabbed, kWizard };
    // Wizard buttons (SetWizardButtons).
    static constexpr unsigned kBack = 1, kNext = 2, kFinish = 4;

    // owner receives the pages' messages and the Help button's command; it outlives the sheet.
    CPropertySheet(const QString& caption, Style style, MessageTarget* owner, QWidget* parent = nullptr,
                   int startPage = 0);

    // The sheet takes the page; pages are shown in the order they are added.
    void AddPage(CPropertyPage* page);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
    int ActiveIndex() const { return active_; }
    CPropertyPage* ActivePage() const { return active_ < 0 ? nullptr : Page(active_); }
    // Leaves the active page (which may refuse) and shows `page`.
    bool SetActivePage(CPropertyPage* page);

    bool IsWizard() const { return style_ == Style::kWizard; }
    void SetWizardButtons(unsigned buttons);
    MessageTarget* Owner() const { return owner_; }
    // A page changed: Apply comes on.
    void PageModified();

    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* FinishButton() const { return finish_; }
    QPushButton* HelpButton() const { return help_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Show(int index);
    bool ApplyPages();
    void OnOk();
    void OnApplyNow();
    void OnBack();
    void OnNext();
    void OnFinish();
    void OnTabChanged(int index);

    Style style_;
    MessageTarget* owner_;
    int startPage_;
    std::vector<CPropertyPage*> pages_;
    int active_ = -1;
    bool revertingTab_ = false;
    QTabWidget* tabs_ = nullptr;       // tabbed
    QStackedWidget* stack_ = nullptr;  // wizard
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    QPushButton* help_ = nullptr;
};
