#pragma once
// A vCard import running on a worker thread, so the window stays responsive while contact files
// are written. It reports on the thread that created it; deleting it stops the worker and waits.
#include <filesystem>
#include <vector>

#include <QFutureWatcher>
#include <QObject>

#include "contacts/contact_folder.h"
#include "contacts/vcard_transfer.h"

class VCardImport : public QObject {
    Q_OBJECT
public:
    // Starts at once; new contacts are named in the given order.
    VCardImport(ContactFolder folder, bool lastNameFirst, std::vector<std::filesystem::path> files,
                QObject* parent = nullptr);
    ~VCardImport() override;

signals:
    void progress(int done, int total);
    void finished(VCardImportResult result);

private:
    QFutureWatcher<VCardImportResult> watcher_;
};
