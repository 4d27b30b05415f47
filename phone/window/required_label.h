#pragma once
// The red asterisks and "* Required Field" notes of the data-entry pages.
#include <QLabel>

class CRequiredLabel : public QLabel {
    Q_OBJECT
public:
    explicit CRequiredLabel(const QString& text = QString(), QWidget* parent = nullptr);
};
