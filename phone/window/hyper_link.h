#pragma once
// A link to a web page on a dialog: blue, purple once visited, teal while armed; opens its URL in
// the desktop's browser on a click or the space key.
#include <optional>

#include <QCursor>
#include <QLabel>

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    static constexpr unsigned kUnderline = 0x01;
    static constexpr unsigned kSizeToText = 0x04;
    static constexpr unsigned kFocusOnClick = 0x10;

    explicit CHyperLink(QWidget* parent = nullptr);

    // Set-up on the control as the dialog laid it out: an empty URL takes the text, an empty text
    // shows the URL; the font is underlined per the style flags and the control sized to its text.
    void Attach();
    // Stores the URL; an empty tooltip shows the URL itself.
    void SetURL(const QString& url, const QString& toolTip = QString());
    void SetLinkText(const QString& text);
    void SetStyleFlags(unsigned flags) { styleFlags_ = flags; }
    unsigned StyleFlags() const { return styleFlags_; }

    // One cursor for every link of the process (the about box sets the hand cursor).
    static void SetLinkCursor(std::optional<QCursor> cursor);

    const QString& URL() const { return url_; }
    bool IsArmed() const { return armed_; }
    bool IsHover() const { return hover_; }
    bool IsVisited() const { return visited_; }
    // The colour the text is drawn in now.
    QColor TextColour() const;

    // Opens the target; on success the link is visited, otherwise the warning beep sounds.
    void OpenTarget();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void SizeToText();
    void Refresh();

    bool armed_ = false;
    bool hover_ = false;
    bool visited_ = false;
    unsigned styleFlags_ = kUnderline | kSizeToText | kFocusOnClick;
    QString url_;
};
