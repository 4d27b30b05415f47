#pragma once
// "Phone Book": the contact tree with its search box and letter tabs, the menus and commands,
// the options kept in the registry, and the hand-over of numbers to the softphone.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QFutureWatcher>
#include <QPointer>

#include "contacts/contact_store.h"
#include "contacts/contact_tree.h"
#include "contacts/phone_book_actions.h"
#include "contacts/phone_book_settings.h"
#include "contacts/phone_number_popup.h"
#include "widgets/col_dialog.h"

class CMenuEx;
class ContactTreeModel;
class QLineEdit;
class QProgressBar;
class VCardImport;
struct VCardImportResult;
class QPushButton;
class QTreeView;

class CPhoneBookDlg : public CColDialog, private ContactPrompts {
    Q_OBJECT
public:
    CPhoneBookDlg(ContactFolder folder, std::string languageCode, QWidget* parent = nullptr);
    ~CPhoneBookDlg() override;

    // The dial request of the popup and the speed dial manager.
    void DialNumber(const std::string& number);
    void OnCommand(int command);
    // Imports the vCard files on a worker; false, and nothing started, while an import runs.
    bool StartImport(std::vector<std::filesystem::path> files);
    bool importRunning() const { return import_ != nullptr; }
    // The Contacts folder is read on a worker while the window shows; the tree is filled after the
    // window's first paint.
    bool contactsListed() const { return listed_; }

    ContactTree& tree() { return tree_; }
    ContactStore& store() { return store_; }
    QTreeView* treeView() const { return view_; }
    QLineEdit* searchBox() const { return search_; }
    CMenuEx* mainMenu() const { return mainMenu_; }
    CMenuEx* contextMenu() const { return contextMenu_; }
    CPhoneNumber* numberPopup() const { return numberPopup_; }
    QWidget* clientArea() const { return client_; }
    const PhoneBookOptions& options() const { return options_; }

signals:
    void contactsListedChanged();

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool RunContactDialog(ContactDetails& details, bool newContact, uint32_t colour) override;
    bool ConfirmReplace() override;

    void BuildWindow();
    void LoadPhoneBookOptions();
    void StartListing();
    void ListWhenReadAndPainted();
    void SavePhoneBookOptions();
    void ReloadTree();
    void UpdateContactCommands(ContactTree::Item item);
    void OnTreeSelection(ContactTree::Item item);
    void OnTreeClicked(ContactTree::Item item);
    void OnSearchChanged(const QString& text);
    void OnLetterTabs(QPoint point);
    void SelectAndShowAtTop(ContactTree::Item item);
    void PaintTabs();
    void OpenNumberPopup(CPhoneNumber::Mode mode);
    void DestroyNumberPopup();
    void SetNameOrder(bool lastNameFirst);
    void DeleteSelected();
    void AddSpeedDialEntry();
    void RunSpeedDialManager();
    void OpenOnlineHelp();
    void ImportVCards();
    void OnImportFinished(const VCardImportResult& total);
    void ExportVCards();
    PhoneBookActions Actions();

    PhoneBookColours colours_;
    PhoneBookOptions options_;
    std::string languageCode_;
    ContactTree tree_;
    ContactStore store_;
    ContactTreeModel* model_ = nullptr;
    QWidget* client_ = nullptr;
    QTreeView* view_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    CMenuEx* mainMenu_ = nullptr;
    CMenuEx* contextMenu_ = nullptr;
    QPointer<CPhoneNumber> numberPopup_;
    QProgressBar* importProgress_ = nullptr;
    VCardImport* import_ = nullptr;  // the running import, owned
    QFont tabFont_;
    bool syncingSelection_ = false;
    bool closed_ = false;
    QFutureWatcher<std::vector<ContactEntry>>* listing_ = nullptr;  // reading the folder
    bool painted_ = false;
    bool listed_ = false;
};

// Tells the user that these numbers did not reach the phone (one message each).
void TellNotHandedOver(QWidget* owner, const std::vector<std::string>& numbers);
