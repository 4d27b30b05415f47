#pragma once
// "About Internet Telephone" (dialog 100): the page picture, the product title, the version, the
// account number in use and a link to the product's web site; OK closes it, Help opens the
// service's help page through the main window.
#include <QDialog>
#include <QString>

class CHyperLink;
class CPicturePanel;
class QLabel;
class QPushButton;

struct AboutBoxContents {
    QString title;
    QString version;
    QString accountNumber;
    QString url;  // "http://" + the web site's host
};

class CAboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdVersion = 1024, kIdTitle = 1025, kIdLink = 1027, kIdPicture = 1028;
    static constexpr int kIdAccountNumber = 1043, kIdHelp = 57670;
    // The two captions beside the version and the account number.
    static constexpr int kIdVersionLabel = 1090, kIdAccountLabel = 1091;

    CAboutBox(QWidget* parent, const AboutBoxContents& contents);

    CHyperLink* Link() const { return link_; }
    CPicturePanel* Picture() const { return picture_; }
    QLabel* Field(int id) const;
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* HelpButton() const { return helpButton_; }

private:
    CPicturePanel* picture_ = nullptr;
    CHyperLink* link_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* account_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};
