/*
 * Child widgets get Qt's own tooltip text, while rectangle tools live in a map keyed by window and
 * tool id. The first rectangle of a window installs this object as that window's event filter, and
 * eventFilter then answers its tooltip events from the map. Texts are looked up at that moment, so
 * a replaced text shows at the next tooltip event.
 */
#include "window/phone_tool_tip.h"

#include <algorithm>

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

CPhoneToolTip::CPhoneToolTip(QWidget* owner) : QObject(owner) {
    owner->setAttribute(Qt::WA_AlwaysShowToolTips);
}

void CPhoneToolTip::AddWindowTool(QWidget* child, const std::string& text) {
    child->setToolTip(QString::fromStdString(text));
}

void CPhoneToolTip::UpdateWindowToolText(QWidget* child, const std::string& text) {
    child->setToolTip(QString::fromStdString(text));
}

void CPhoneToolTip::AddRectTool(QWidget* window, int toolId, const QRect& rect, const std::string& text) {
    // Asked before the insertion below, after which the window would be found every time and the
    // filter never installed.
    const bool firstForWindow =
        std::none_of(rectTools_.begin(), rectTools_.end(), [&](const auto& t) { return t.first.first == window; });
    rectTools_[{window, toolId}] = RectTool{rect, text};
    if (firstForWindow) {
        window->installEventFilter(this);
        window->setAttribute(Qt::WA_AlwaysShowToolTips);
    }
}

void CPhoneToolTip::UpdateRectToolText(QWidget* window, int toolId, const std::string& text) {
    if (auto it = rectTools_.find({window, toolId}); it != rectTools_.end()) it->second.text = text;
}

std::string CPhoneToolTip::RectToolText(QWidget* window, int toolId) const {
    auto it = rectTools_.find({window, toolId});
    return it == rectTools_.end() ? std::string() : it->second.text;
}

bool CPhoneToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return false;
    auto* window = static_cast<QWidget*>(watched);
    const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
    // The map is ordered by id within a window, so where rectangles overlap the lowest id wins.
    for (const auto& [key, tool] : rectTools_) {
        if (key.first != window || !tool.rect.contains(pos)) continue;
        // An empty text ends the search, and the tip is hidden as if no tool were there.
        if (tool.text.empty()) break;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(tool.text),
                           window, tool.rect);
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}
