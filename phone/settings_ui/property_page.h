#pragma once
// One page of a property sheet or wizard (CPropertySheet): the picture panel on the left, the
// page's controls on the right. The sheet calls the page in the framework's order: initialisation
// when it is first shown, activation each time, and on leaving, applying, Back, Next and Finish
// the hooks below, each of which may refuse (the user then stays on the page).
#include <cstdint>
#include <string>
#include <string_view>

#include <QWidget>

class CPicturePanel;
class CRequiredLabel;
class CPropertySheet;
class QLabel;
class QVBoxLayout;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // dialogId: the page's dialog template (its texts in a language pack); caption: its title.
    CPropertyPage(int dialogId, std::string_view caption);

    int DialogId() const { return dialogId_; }
    QString Caption() const { return caption_; }
    bool IsCreated() const { return created_; }
    CPropertySheet* Sheet() const { return sheet_; }
    CPicturePanel* Picture() const { return picture_; }

    // Leaving the page (another tab, Back, Next, Finish, OK): reads the controls.
    virtual bool OnKillActive() { return true; }
    // OK or Apply in a sheet.
    virtual bool OnApply() { return true; }
    virtual bool OnWizardBack() { return true; }
    virtual bool OnWizardNext() { return true; }
    virtual bool OnWizardFinish() { return true; }

protected:
    // First showing: loads the picture (bitmap 293); pages add their own set-up after it.
    virtual void OnInitDialog();
    // Each time the page becomes the active one.
    virtual void OnSetActive() {}

    // Where the page lays out its controls, right of the picture.
    QVBoxLayout* Body() const { return body_; }
    // The text of one of the page's controls, from the language pack when it has one.
    QString Text(int control, std::string_view english) const;
    // A word-wrapped text of the page, added to Body().
    QLabel* AddParagraph(int control, std::string_view english);
    // A red "*" or "* Required Field" on the page's own background.
    CRequiredLabel* RequiredLabel(int control, std::string_view english);
    // Marks the page changed: the sheet's Apply button comes on.
    void SetModified(bool changed = true);
    // A message of the string table under caption 129 "Internet Telephone", OK only; the focus
    // then goes to `focus`.
    void ShowMessage(uint32_t stringId, QWidget* focus = nullptr);
    // Sends a message to the sheet's owner (the main window) and waits for its answer.
    int64_t SendToOwner(uint32_t message, int64_t lParam);

private:
    friend class CPropertySheet;
    void Attach(CPropertySheet* sheet, bool wizard);
    void Activate();

    int dialogId_;
    QString caption_;
    bool created_ = false;
    CPropertySheet* sheet_ = nullptr;
    CPicturePanel* picture_ = nullptr;
    QLabel* heading_ = nullptr;  // the caption above the controls in a wizard
    QVBoxLayout* body_ = nullptr;
};
