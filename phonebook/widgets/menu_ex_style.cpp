/*
 * Measures and paints menu items by hand on top of the Fusion style, which handles every other
 * element. sizeFromContents() reserves an image column, a text area and room for an arrow, and
 * drawControl() divides the item's rectangle along the same constants, so a change to one must be
 * matched in the other. Painting goes from background and highlight through image or check mark to
 * text and arrow, each over the one before.
 */
#include "widgets/menu_ex_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "widgets/images.h"

namespace {

constexpr int kMargin = 1;
constexpr int kCheckSize = 13;
constexpr int kBulletSize = 7;
constexpr int kTextGap = 6;      // between the image column and the text
constexpr int kRightSpace = 18;  // room for a sub-menu arrow

// With a 21-pixel toolbar image this is max(13, 21) + 2 = 23 pixels, whether or not the item has
// an image.
int ImageColumnWidth() { return std::max(kCheckSize, pbook::kToolbarImageSize.width()) + 2 * kMargin; }

QColor Mix(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

QColor Lighten(const QColor& c, int amount) {
    return QColor(std::min(255, c.red() + amount), std::min(255, c.green() + amount), std::min(255, c.blue() + amount));
}

// Light comes from the top left: a raised edge is light there and dark at the bottom right, and a
// sunken one swaps the two.
void Edge(QPainter* p, const QRect& r, bool sunken, const QPalette& palette) {
    QColor topLeft = sunken ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
    QColor bottomRight = sunken ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
    p->setPen(topLeft);
    p->drawLine(r.topLeft(), r.topRight());
    p->drawLine(r.topLeft(), r.bottomLeft());
    p->setPen(bottomRight);
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

// The proxy style takes ownership of the Fusion style, so menus look the same whatever style the
// application uses.
MenuExStyle::MenuExStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

MenuExStyle* MenuExStyle::Instance() {
    static MenuExStyle* style = new MenuExStyle;  // lives as long as the application
    return style;
}

int MenuExStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_MenuPanelWidth) return 1;
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize MenuExStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // A separator needs only 7 pixels, enough for its two lines and some space around them.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {size.width(), 7};
    QFontMetrics fm(item->font);
    QString text = item->text;
    int tab = text.indexOf('\t');
    // Without a tab, indexOf gives -1 and left(-1) returns the whole text. With one, the
    // shortcut's width and a gap of 20 are added.
    int textWidth = fm.horizontalAdvance(text.left(tab)) + (tab >= 0 ? fm.horizontalAdvance(text.mid(tab)) + 20 : 0);
    int width = textWidth + std::max(kCheckSize + kMargin, pbook::kToolbarImageSize.width() + 2 * kMargin);
    int height = std::max({fm.height(), kCheckSize + kMargin, pbook::kToolbarImageSize.height()}) + 2 * kMargin;
    // A text 100 wide gives 100 + 23 + 6 + 18 + 2 = 149. A font 16 high gives max(16, 14, 19) + 2
    // = 21.
    return {width + kTextGap + kRightSpace + 2 * kMargin, height};
}

void MenuExStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                              const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, p, widget);
    const QPalette& pal = item->palette;
    QRect r = item->rect;
    // Every path out after this needs the matching restore(), or the pen, brush, font and
    // antialiasing set here would carry over to the next item.
    p->save();
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        p->fillRect(r, pal.color(QPalette::Window));
        int y = r.center().y();
        p->setPen(pal.color(QPalette::Dark));
        // A dark line with a light one just below it looks like an engraved groove.
        p->drawLine(r.left() + 2, y, r.right() - 2, y);
        p->setPen(pal.color(QPalette::Light));
        p->drawLine(r.left() + 2, y + 1, r.right() - 2, y + 1);
        p->restore();
        return;
    }
    bool selected = item->state & State_Selected;
    bool enabled = item->state & State_Enabled;
    bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    // Qt reports Exclusive for actions in an exclusive QActionGroup, which is what
    // CMenuEx::SetRadio puts them in.
    bool radio = item->checkType == QStyleOptionMenuItem::Exclusive;
    QPixmap image = item->icon.isNull() ? QPixmap() : item->icon.pixmap(pbook::kToolbarImageSize, enabled ? QIcon::Normal : QIcon::Disabled);
    QRect column(r.left(), r.top(), ImageColumnWidth(), r.height());

    QRect fill = r;
    // The highlight leaves out an occupied image column. For an item at x = 0 the column covers 0
    // to 22 and the highlight starts at 23; with an empty column it covers the full width.
    if (selected && (!image.isNull() || checked)) fill.setLeft(column.right() + 1);
    p->fillRect(r, pal.color(QPalette::Window));
    if (selected) p->fillRect(fill, pal.color(QPalette::Highlight));

    QColor inBetween = Mix(pal.color(QPalette::Button), pal.color(QPalette::Light));
    if (checked && !image.isNull()) {
        QRect box = column.adjusted(1, 1, -1, -1);
        p->fillRect(box, inBetween);
        QSize s = image.deviceIndependentSize().toSize();
        p->drawPixmap(box.center().x() - s.width() / 2 + 1, box.center().y() - s.height() / 2 + 1, image);
        // A checked item with an image shows it as a pressed button; radio items get the filled
        // box without the edge.
        if (!radio) Edge(p, box, true, pal);
    } else if (checked) {
        if (radio) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::black);
            // The added 0.5 centres the circle on the middle of a pixel: with the column centre at
            // 11 it runs from 8 to 15, around 11.5.
            p->drawEllipse(QRectF(column.center().x() - kBulletSize / 2.0 + 0.5,
                                  column.center().y() - kBulletSize / 2.0 + 0.5, kBulletSize, kBulletSize));
        } else {
            QRect box(column.center().x() - kCheckSize / 2, column.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
            p->fillRect(box, selected ? inBetween : pal.color(QPalette::Button));
            Edge(p, box, true, pal);
            QStyleOption check = *option;
            // The mark is drawn one pixel inside the 13-pixel box, so it doesn't cover the sunken
            // edge.
            check.rect = box.adjusted(1, 1, -1, -1);
            check.state = State_On | (enabled ? State_Enabled : State_None);
            QProxyStyle::drawPrimitive(PE_IndicatorMenuCheckMark, &check, p, widget);
        }
    } else if (!image.isNull()) {
        QSize s = image.deviceIndependentSize().toSize();
        p->drawPixmap(column.center().x() - s.width() / 2 + 1, column.center().y() - s.height() / 2 + 1, image);
        // An unchecked image under the selection gets a raised edge, like a button ready to be
        // pressed.
        if (selected) Edge(p, column.adjusted(0, 0, -1, -1), false, pal);
    }

    // For an item 149 wide at x = 0 the text starts at 30 and is 102 wide, which holds the 100
    // measured above and leaves 17 pixels at the right for the arrow.
    QRect textRect(column.right() + 1 + kMargin + kTextGap, r.top(), r.width() - column.width() - kTextGap - kRightSpace,
                   r.height());
    QString text = item->text;
    // QMenu passes the shortcut after a tab, so "Open\tCtrl+O" splits into a left-aligned label
    // and a right-aligned shortcut.
    int tab = text.indexOf('\t');
    QString label = text.left(tab), shortcut = tab >= 0 ? text.mid(tab + 1) : QString();
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    p->setFont(item->font);
    auto drawText = [&](const QRect& where) {
        p->drawText(where, flags | Qt::AlignLeft, label);
        if (!shortcut.isEmpty()) p->drawText(where, flags | Qt::AlignRight, shortcut);
    };
    if (enabled) {
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
        drawText(textRect);
    } else if (selected) {
        // On the highlight a disabled text is drawn once, 64 brighter per channel and capped at
        // 255, without the embossing.
        p->setPen(Lighten(pal.color(QPalette::Disabled, QPalette::WindowText), 0x40));
        drawText(textRect);
    } else {
        p->setPen(pal.color(QPalette::Light));
        // The light copy, shifted by one pixel, must come first so that the grey text lies over it
        // and looks embossed.
        drawText(textRect.translated(1, 1));
        p->setPen(pal.color(QPalette::Disabled, QPalette::WindowText));
        drawText(textRect);
    }
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOptionMenuItem arrow = *item;
        // With the right edge at 148 the arrow takes 134 to 145, clear of the text that ends at
        // 131.
        arrow.rect = QRect(r.right() - kRightSpace + 4, r.top(), kRightSpace - 6, r.height());
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
    }
    p->restore();
}
