#pragma once
// The phone window's tooltips: tools for child windows and tools for rectangles of a window, each
// with a text that can be replaced. Tips show also while the window is inactive.
#include <map>
#include <string>
#include <utility>

#include <QObject>
#include <QRect>

class QWidget;

class CPhoneToolTip : public QObject {
    Q_OBJECT
public:
    explicit CPhoneToolTip(QWidget* owner);

    void AddWindowTool(QWidget* child, const std::string& text);
    void AddRectTool(QWidget* window, int toolId, const QRect& rect, const std::string& text);
    void UpdateWindowToolText(QWidget* child, const std::string& text);
    void UpdateRectToolText(QWidget* window, int toolId, const std::string& text);

    // The text a rectangle tool shows now; empty when there is none.
    std::string RectToolText(QWidget* window, int toolId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RectTool {
        QRect rect;
        std::string text;
    };
    std::map<std::pair<QWidget*, int>, RectTool> rectTools_;
};
