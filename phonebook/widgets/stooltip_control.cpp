/*
 * Puts tooltips directly on the Qt widgets, so the control itself keeps no state.
 */
#include "widgets/stooltip_control.h"

#include <QString>
#include <QWidget>

CSToolTipControl::CSToolTipControl(QWidget* owner) { owner->setAttribute(Qt::WA_AlwaysShowToolTips); }

void CSToolTipControl::AddTool(QWidget* control, const std::string& text) {
    control->setToolTip(QString::fromStdString(text));
}
