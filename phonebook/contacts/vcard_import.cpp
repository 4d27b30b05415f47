/*
 * Runs ImportVCardFiles on a pool thread and passes its progress and result on as signals through
 * watcher_. The constructor starts the work, and the destructor ends it in a fixed order.
 */
#include "contacts/vcard_import.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

VCardImport::VCardImport(ContactFolder folder, bool lastNameFirst, std::vector<std::filesystem::path> files,
                         QObject* parent)
    : QObject(parent) {
    // Connected before setFuture, so that no event of a quick import is missed.
    connect(&watcher_, &QFutureWatcher<VCardImportResult>::progressValueChanged, this,
            [this](int done) { emit progress(done, watcher_.progressMaximum()); });
    connect(&watcher_, &QFutureWatcher<VCardImportResult>::finished, this,
            [this] { emit finished(watcher_.result()); });
    // The worker has its own store over the same folder: it shares nothing with the window.
    watcher_.setFuture(QtConcurrent::run(
        [folder = std::move(folder), lastNameFirst, files = std::move(files)](QPromise<VCardImportResult>& promise) {
            ContactStore store(folder, lastNameFirst);
            VCardImportControl control{[&promise](int done, int total) {
                                           // The total arrives only with the reports, so the first
                                           // one sets the range.
                                           if (done == 1) promise.setProgressRange(0, total);
                                           promise.setProgressValue(done);
                                       },
                                       [&promise] { return promise.isCanceled(); }};
            promise.addResult(ImportVCardFiles(store, files, control));
        }));
}

VCardImport::~VCardImport() {
    // Disconnecting comes first, so that no signal leaves an object being destroyed. cancel() only
    // raises the flag that the control's second callback reports; the wait lasts until the worker
    // returns.
    watcher_.disconnect(this);
    watcher_.cancel();
    watcher_.waitForFinished();
}
