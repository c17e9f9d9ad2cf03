/*
 * Gives the application its dark look and supplies drawing helpers for its widgets. apply()
 * installs a Fusion-based style with its own scroll bars, together with the dark palette;
 * applyDefault() goes back to plain Fusion and its standard palette. Icons are glyphs of a bundled
 * font: icon() wraps a name in an engine that renders it through drawIcon() when a size is asked
 * for and keeps the picture in QPixmapCache. The remaining helpers build fonts, colours, style
 * rules and prepared widgets from the same set of theme colours.
 */
#include "widgets/theme.h"

#include <QDialog>

#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

namespace Theme {
namespace {
QString iconFamily()
{
    // Registers the font on the first call and keeps the family name for later ones, so the
    // application object must exist by then. If loading fails, the list is empty and the usual
    // family name is used, which an installed copy could still satisfy.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

// Fusion, with thin scroll bars: no arrows, no groove, a rounded translucent handle.
class ThemeStyle : public QProxyStyle {
public:
    ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return kBarWidth;
        if (metric == PM_ScrollBarSliderMin)
            return kHandleMin;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Places the parts of a scroll bar. The base style uses these rectangles for mouse hits and
    // drawComplexControl() for painting, so the visible handle is also the one that can be
    // grabbed.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect r = bar->rect;
        const bool vertical = bar->orientation == Qt::Vertical;
        const int length = vertical ? r.height() : r.width();
        const int range = bar->maximum - bar->minimum;
        // The handle takes the page's share of the whole: length 400, range 900 and page 100 give
        // 40. Without a range it fills the bar. The 64-bit product keeps long documents from
        // overflowing.
        int handle = range > 0 ? int(qint64(length) * bar->pageStep / (range + bar->pageStep)) : length;
        // A range of 1900 would give 20 in that example, which is raised to 30. The inner qMin
        // keeps the lower bound from passing the upper one on a bar shorter than 30 pixels.
        handle = qBound(qMin(kHandleMin, length), handle, length);
        // The handle's start can move only over the length it leaves free: with 400 and 40, the
        // middle value lands at 180, leaving page areas of 0 to 180 and 220 to 400.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                                  bar->upsideDown);
        auto span = [&](int from, int size) {
            return vertical ? QRect(r.left(), r.top() + from, r.width(), size)
                            : QRect(r.left() + from, r.top(), size, r.height());
        };
        switch (sub) {
        case SC_ScrollBarSlider: return span(start, handle);
        case SC_ScrollBarSubPage: return span(0, start);
        case SC_ScrollBarAddPage: return span(start + handle, length - start - handle);
        case SC_ScrollBarGroove: return r;
        default: // no arrow buttons
            return QRect();
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // With nothing to scroll, not even the handle is painted.
        if (bar->maximum <= bar->minimum)
            return;
        const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        const bool active = bar->activeSubControls & SC_ScrollBarSlider;
        painter->setBrush(QColor(255, 255, 255, active ? 110 : 60));
        // The radius is half of kBarWidth, which makes the ends of the handle fully round.
        painter->drawRoundedRect(QRectF(handle), 4, 4);
        painter->restore();
    }

private:
    static constexpr int kBarWidth = 8;
    static constexpr int kHandleMin = 30;
};

QPalette darkPalette()
{
    // a dark scheme generated from the accent seed: tinted surfaces, accent highlights
    QPalette p;
    const QColor text(0xE6, 0xE8, 0xF0);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x16, 0x19, 0x27));
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::ToolTipBase, menuBackground);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, grey);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, onAccent);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Light, QColor(0x2D, 0x32, 0x47));
    p.setColor(QPalette::Midlight, QColor(0x25, 0x29, 0x3A));
    p.setColor(QPalette::Mid, QColor(0x20, 0x23, 0x33));
    p.setColor(QPalette::Dark, QColor(0x0A, 0x0C, 0x14));
    p.setColor(QPalette::Shadow, Qt::black);
    // Must follow the calls above: setColor() without a group sets the role for every group and
    // would replace the disabled grey.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    return p;
}
} // namespace

void apply(QApplication& app)
{
    // The application takes ownership of the style, and the style owns the Fusion style it wraps.
    app.setStyle(new ThemeStyle);
    const QPalette palette = darkPalette();
    app.setPalette(palette);
    // Tooltips have a palette of their own, set separately from the application's.
    QToolTip::setPalette(palette);
}

void styleMenu(QMenu& menu)
{
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: #1F212D; color: white; border: 1px solid #2D3247; padding: 4px; }"
                       "QMenu::item { padding: 8px 20px 8px 12px; border-radius: 4px; }"
                       "QMenu::item:selected { background: #2D3247; }"));
}

void applyDefault(QApplication& app)
{
    app.setStyleSheet(QString());
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Read only after the style has been replaced, so the palette is the one belonging to plain
    // Fusion.
    app.setPalette(app.style()->standardPalette());
}

// Takes alpha from 0 to 1 and changes its own copy, so theme constants can be passed in.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Writes alpha as 0 to 255, the form Qt style sheets read: withAlpha(c, 0.2) ends in 51.
QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QFont font(qreal pixelSize, QFont::Weight weight, bool italic)
{
    QFont f = QApplication::font();
    // Qt refuses pixel sizes of zero or less, so a request of 0.3, which rounds to 0, becomes 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

QFont iconFont(qreal pixelSize)
{
    QFont f(iconFamily());
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void drawIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    painter.save();
    // Sized by the shorter side: a 24 by 40 rectangle gets a 24 pixel glyph, centred in it.
    painter.setFont(iconFont(qMin(rect.width(), rect.height())));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

// Expects a widget without a layout, since Qt does not install a second one. The palette colour
// alone would not show on a child widget; the automatic fill is what paints it.
QVBoxLayout* blackStage(QWidget* widget)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, Qt::black);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QPixmap blankPixmap(QSize size, qreal devicePixelRatio)
{
    // The size is in logical units: 100 by 50 at a ratio of 1.5 makes 150 by 75 pixels. A new
    // pixmap has undefined content, hence the transparent fill.
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    return pm;
}

namespace {
// An icon drawn from its glyph of the icon font when a size of it is first asked for, so
// no picture is made at start for icons not yet on screen (a hidden back button, a menu
// never opened) nor for pixel ratios the screens do not have.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(const QString& name, const QColor& color, int size) : m_name(name), m_color(color), m_size(size) {}

    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("veldo-glyph"); }
    // A glyph can be drawn at whatever size is asked for, so m_size serves only as the size
    // reported by availableSizes().
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // On a screen with ratio 2, a 24 pixel rectangle asks for a 48 pixel picture, which is
        // then marked with that ratio so it stays sharp at its logical size.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    // `size` in device pixels; pictures are kept in the application's pixmap cache
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return QPixmap();
        // Icons alike in name, colour, pixel size and mode share one picture. The state is left
        // out because the drawing ignores it.
        const QString cacheKey = QStringLiteral("veldo-glyph|%1|%2|%3x%4|%5")
                                     .arg(m_name)
                                     .arg(m_color.rgba())
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(int(mode));
        QPixmap pm;
        if (QPixmapCache::find(cacheKey, &pm))
            return pm;
        pm = QPixmap(size);
        pm.fill(Qt::transparent);
        {
            // The inner block ends this painter before the pixmap is handed to the style or copied
            // into the cache.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            drawIcon(p, QRectF(QPointF(0, 0), QSizeF(size)), m_name, m_color);
        }
        // as icons made of pictures: greyed when disabled, tinted when selected
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            // The style takes its colours for the greyed or tinted picture from this option.
            option.palette = QGuiApplication::palette();
            if (const QPixmap made = QApplication::style()->generatedIconPixmap(mode, pm, &option); !made.isNull())
                pm = made;
        }
        // Stored after the mode has been applied. The cache may drop it at some point, and the
        // next request then draws it again.
        QPixmapCache::insert(cacheKey, pm);
        return pm;
    }

private:
    QString m_name;
    QColor m_color;
    int m_size;
};
} // namespace

QIcon icon(const QString& name, const QColor& color, int size)
{
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(name, color, size));
}
} // namespace Theme

void Theme::paintFocusRing(QPainter& painter, const QRectF& box, qreal radius)
{
    // a dark gap, then the accent ring: it stands out also around the accent borders and
    // glows of cards and tiles
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(background, 3));
    // Lies outside the box: the 3 pixel pen centred 2.5 away covers 1 to 4 pixels. The accent
    // ring, centred 5 away, covers 3.5 to 6.5 and overlaps it slightly, so no seam shows. Callers
    // need about 7 pixels of paintable room around the box.
    painter.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
    painter.setPen(QPen(accent, 3));
    painter.drawRoundedRect(box.adjusted(-5, -5, 5, 5), radius + 5, radius + 5);
    painter.restore();
}

QString Theme::focusRule(const QString& selector, int radius)
{
    // A radius of 18 with selector QPushButton gives a rule for QPushButton:focus with a 2 pixel
    // accent border and 18 pixel corners.
    return QStringLiteral("%1:focus { border: 2px solid %2; border-radius: %3px; }")
        .arg(selector, css(accent))
        .arg(radius);
}

void Theme::prepareDialog(QDialog& dialog, const QString& objectName, const QString& title)
{
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    // Has to be set before the dialog is shown; on a visible one it takes effect at the next show.
    dialog.setModal(true);
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, surface);
    dialog.setPalette(pal);
    dialog.setAutoFillBackground(true);
}
