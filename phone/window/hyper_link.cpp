/*
 * Shows a label as a link whose state decides its colour and whether a click or the space key
 * opens the stored URL. A left press or the arrival of focus arms it, the release opens the
 * target, and the loss of focus disarms it. Each change of state ends in Refresh, which puts the
 * colour from TextColour into the palette. Call Attach after text, font and alignment are set,
 * because the control is sized from them.
 */
#include "window/hyper_link.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

namespace {
std::optional<QCursor>& LinkCursor() {
    static std::optional<QCursor> cursor;
    return cursor;
}
}  // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The tab key passes the link by; mousePressEvent gives it focus with setFocus, which works
    // whatever the policy.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

// Attach reads the cursor once, so links attached earlier keep the one they have.
void CHyperLink::SetLinkCursor(std::optional<QCursor> cursor) { LinkCursor() = std::move(cursor); }

void CHyperLink::Attach() {
    if (url_.isEmpty()) url_ = text();
    if (text().isEmpty()) setText(url_);
    QFont f = font();
    f.setUnderline(styleFlags_ & kUnderline);
    setFont(f);
    if (toolTip().isEmpty()) setToolTip(url_);
    if (LinkCursor()) setCursor(*LinkCursor());
    SizeToText();
    Refresh();
}

void CHyperLink::SetURL(const QString& url, const QString& toolTip) {
    url_ = url;
    const bool shown = isVisible();
    hide();
    SizeToText();
    setToolTip(toolTip.isEmpty() ? url : toolTip);
    if (shown) show();
}

void CHyperLink::SetLinkText(const QString& text) {
    const bool shown = isVisible();
    hide();
    setText(text);
    SizeToText();
    if (shown) show();
}

void CHyperLink::SizeToText() {
    if (!(styleFlags_ & kSizeToText)) return;
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(text());
    const int th = fm.height();
    QRect r = geometry();
    const Qt::Alignment a = alignment();
    if (a & Qt::AlignVCenter) {
        const int dy = (r.height() - th) / 2;
        // setTop leaves the bottom where it is, so the height must be set after it. With a height
        // of 20 and text 14 high, the top moves down by 3.
        r.setTop(r.top() + dy);
        r.setHeight(th);
    } else {
        r.setHeight(th);
    }
    if (a & Qt::AlignHCenter) {
        const int dx = (r.width() - tw) / 2;
        r.setLeft(r.left() + dx);
        r.setWidth(tw);
    } else if (a & Qt::AlignRight) {
        // The right edge stays: left 10 and width 100 give right() 109, and text 40 wide moves
        // left to 70.
        r.setLeft(r.right() + 1 - tw);
    } else {
        r.setWidth(tw);
    }
    const QMargins m = contentsMargins();
    setGeometry(r.marginsAdded(m));
}

QColor CHyperLink::TextColour() const {
    // Armed wins over visited, so a visited link is teal while it has focus.
    if (armed_) return QColor(0, 128, 128);
    if (visited_) return QColor(128, 0, 128);
    return QColor(0, 0, 255);
}

void CHyperLink::Refresh() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, TextColour());
    setPalette(p);
    update();
}

void CHyperLink::OpenTarget() {
    if (QDesktopServices::openUrl(QUrl(url_))) {
        visited_ = true;
        Refresh();
    } else {
        QApplication::beep();
    }
}

void CHyperLink::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (styleFlags_ & kFocusOnClick) setFocus(Qt::MouseFocusReason);
    armed_ = true;
    Refresh();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && armed_) OpenTarget();
}

void CHyperLink::enterEvent(QEnterEvent*) {
    hover_ = true;
    Refresh();
}

void CHyperLink::leaveEvent(QEvent*) {
    hover_ = false;
    Refresh();
}

void CHyperLink::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space)
        OpenTarget();
    else
        QLabel::keyPressEvent(e);
}

void CHyperLink::focusInEvent(QFocusEvent* e) {
    armed_ = true;
    Refresh();
    QLabel::focusInEvent(e);
}

void CHyperLink::focusOutEvent(QFocusEvent* e) {
    armed_ = false;
    hover_ = false;
    Refresh();
    QLabel::focusOutEvent(e);
}
