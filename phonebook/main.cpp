// Ostrilo, the phone book: one instance at a time, registered as an add-in of the softphone.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>

#include "contacts/phone_book_dlg.h"
#include "contacts/phone_book_settings.h"
#include "lock/named_mutex.h"
#include "resources/strings.h"

int main(int argc, char** argv) {
    // Taken before anything is shown: a second phone book ends at once, showing nothing.
    platform::NamedMutex instance("VellicorBook");
    if (!instance.owned()) return 0;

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
    window.exec();
    return 0;
}
