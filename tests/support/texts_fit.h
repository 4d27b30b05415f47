#pragma once
// Checks that every text a dialog shows fits its control: labels, buttons, check boxes and the
// headings of list columns, each wide and high enough for its text in the dialog's fonts, and
// every control inside the dialog; and that no two of its controls share a mnemonic.
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

// One line per text that does not fit; empty when all fit.
inline std::vector<std::string> TextsThatDoNotFit(QWidget* dialog)
{
    std::vector<std::string> faults;
    auto fault = [&](QWidget* w, const QString& text, const QSize& need) {
        faults.push_back(QString("%1 \"%2\" needs %3x%4, has %5x%6")
                             .arg(w->metaObject()->className(), text)
                             .arg(need.width())
                             .arg(need.height())
                             .arg(w->width())
                             .arg(w->height())
                             .toStdString());
    };
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->window() != dialog) continue;
        const QRect inDialog(w->mapTo(dialog, QPoint(0, 0)), w->size());
        QString text;
        QSize need;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap() || label->pixmap().isNull() == false) continue;
            text = label->text();
            need = label->sizeHint();
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            text = static_cast<QAbstractButton*>(w)->text();
            need = w->sizeHint();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (button->text().isEmpty()) continue;
            // The text and the style's margins; the style's minimum width of a button is no need.
            text = button->text();
            const QFontMetrics fm(button->font());
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            need = QSize(fm.horizontalAdvance(QString(text).remove('&')) + margin + 4, fm.height() + 2);
        } else if (qobject_cast<QTableView*>(w) || qobject_cast<QTreeView*>(w)) {
            auto* table = qobject_cast<QTableView*>(w);
            auto* tree = qobject_cast<QTreeView*>(w);
            QHeaderView* header = table ? table->horizontalHeader() : tree->header();
            if (header->isHidden()) continue;
            QAbstractItemModel* model = table ? table->model() : tree->model();
            for (int i = 0; i < header->count(); ++i) {
                const QString heading = model->headerData(i, Qt::Horizontal).toString();
                if (header->isSectionHidden(i) || (header->stretchLastSection() && i == header->count() - 1)) continue;
                if (header->sectionSizeHint(i) > header->sectionSize(i))
                    faults.push_back(QString("heading \"%1\" needs %2, has %3")
                                         .arg(heading)
                                         .arg(header->sectionSizeHint(i))
                                         .arg(header->sectionSize(i))
                                         .toStdString());
            }
            continue;
        } else {
            if (!dialog->rect().contains(inDialog))
                faults.push_back(std::string(w->metaObject()->className()) + " lies outside the dialog");
            continue;
        }
        if (need.width() > w->width() || need.height() > w->height()) fault(w, text, need);
        if (!dialog->rect().contains(inDialog)) fault(w, text + " (outside the dialog)", inDialog.size());
    }
    return faults;
}

// The key a text's mnemonic ("&x", where "&&" is a plain "&") gives, in lower case; none when it has none.
inline QChar MnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] != '&') return text[i + 1].toLower();
            ++i;
        }
    return {};
}

// One line per mnemonic that two visible controls of the dialog share (the second would only take
// the focus instead of acting); empty when each is unique.
inline std::vector<std::string> RepeatedMnemonics(QWidget* dialog)
{
    std::vector<std::string> faults;
    std::map<QChar, QString> owners;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->window() != dialog) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        const QChar key = MnemonicOf(text);
        if (key.isNull()) continue;
        const auto [at, added] = owners.emplace(key, text);
        if (!added)
            faults.push_back(QString("\"%1\" and \"%2\" share Alt+%3").arg(at->second, text, key).toStdString());
    }
    return faults;
}

// "EN" and the code of every pack "<prefix><CODE>.txt" in `folder`.
inline std::vector<std::string> LanguageCodes(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::string> codes{"EN"};
    const std::regex name(prefix + "([A-Z0-9]{2})\\.txt");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::smatch m;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, m, name)) codes.push_back(m[1]);
    }
    return codes;
}

// Shows the dialog and fails the test for each text that does not fit.
inline void ExpectTextsFit(QWidget* dialog, const std::string& what)
{
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << what;
    for (const std::string& fault : TextsThatDoNotFit(dialog)) ADD_FAILURE() << what << ": " << fault;
    for (const std::string& fault : RepeatedMnemonics(dialog)) ADD_FAILURE() << what << ": " << fault;
    dialog->hide();
}
