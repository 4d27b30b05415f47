// Ostrilo, the phone book: one instance at a time, registered as an add-in of the softphone.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTimer>

#include "contacts/phone_book_dlg.h"
#include "contacts/phone_book_settings.h"
#include "lock/named_mutex.h"
#include "registry/registry.h"
#include "registry/reset_notices.h"
#include "resources/strings.h"
#include "speeddial/phone_link.h"
#include "widgets/message_box.h"
#include "exit/qt_threads_at_exit.h"

int main(int argc, char** argv) {
    WaitForQtThreadsAtExit();
    // Taken before anything is shown: a second phone book ends at once, showing nothing.
    platform::NamedMutex instance("VellicorBook");
    if (!instance.owned()) return 0;
    // The window answers while another program holds the settings locked; its settings follow
    // once the lock is free, and a number for the phone is handed over once the phone can read it.
    platform::reg::DeferWritesWhenLocked();

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setApplicationName("ostrilo");
    QApplication::setDesktopFileName("ostrilo");

    std::string language = phone_book_settings::LanguageCode();
    std::string programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
    if (language != "EN") pbook::LoadLanguagePack(programFolder, language);
    phone_book_settings::RegisterAddIn(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString(),
                                       programFolder, pbook::LoadString(128));

    CPhoneBookDlg window(ContactFolder(ContactFolder::UserFolder()), language);
    window.show();
    // Settings found damaged (now or by the phone) are told of once the window is on screen.
    QTimer::singleShot(0, &window, [&window] {
        for (const std::string& kept : platform::reg::TakeResetNotices())
            pbook::ShowMessage(&window, pbook::LoadString(128), platform::reg::ResetNoticeText(kept), QMessageBox::Warning);
    });
    window.exec();
    // The settings kept meanwhile are written (and the phone told of them) while the program is
    // whole; a number dialled just before closing still reaches the phone, or the user hears it
    // did not.
    platform::reg::FinishDeferredWrites();
    TellNotHandedOver(nullptr, phone_link::AwaitHandOvers());
    return 0;
}
