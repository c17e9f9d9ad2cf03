#pragma once

class QMenu;

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QVBoxLayout;
class QWidget;

class QApplication;
class QDialog;
class QPainter;

// Colours and fonts that carry the product's look.
namespace Theme {
inline const QColor accent{0x00, 0xFF, 0x88};     // logo, borders, glows, badges, spinners
inline const QColor background{0x0F, 0x11, 0x1D}; // pages, title bar, navigation bar
inline const QColor menuBackground{0x1F, 0x21, 0x2D};
inline const QColor surface{0x1A, 0x1D, 0x2B}; // dialogs and raised surfaces
inline const QColor placeholder{0x21, 0x21, 0x21};
inline const QColor grey{0x9E, 0x9E, 0x9E};
inline const QColor amber{0xFF, 0xC1, 0x07};
inline const QColor accentHover{0x33, 0xFF, 0xA0}; // an accent fill under the pointer
inline const QColor onAccent{0x00, 0x21, 0x10};    // text on an accent fill

// The keyboard focus ring: a dark gap, then an accent outline 3 pixels wide, 5 pixels
// outside `box` (6.5 in all).
void paintFocusRing(QPainter& painter, const QRectF& box, qreal radius);
// The same ring for widgets drawn by style sheets: a rule for `selector`:focus.
QString focusRule(const QString& selector, int radius);

// `color` with the given opacity (0 to 1).
QColor withAlpha(QColor color, qreal alpha);
// `color` as a style sheet value: "rgba(r,g,b,a)".
QString css(const QColor& color);

// Makes `dialog` one of the app's modal dialogs: its name, title and surface colour.
void prepareDialog(QDialog& dialog, const QString& objectName, const QString& title);
// The dark theme of the app: Fusion style with thin translucent scroll bars, a dark
// palette generated from the accent seed, dark tooltips. No application-wide style
// sheet: it would route every widget's polish and paint through style sheet rules.
void apply(QApplication& app);
// The app's pop-up menu look (dark surface, roomy rounded items) on `menu`.
void styleMenu(QMenu& menu);
// The toolkit's default look (used by the start-up error screen).
void applyDefault(QApplication& app);

// A font of the given pixel size and weight (the toolkit's default family).
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);

// Material icons, embedded in the library; `name` is the icon's ligature name ("home", "search").
QFont iconFont(qreal pixelSize);
void drawIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
QIcon icon(const QString& name, const QColor& color, int size = 24);
// A transparent picture of `size` logical pixels at the given pixel ratio, to paint on.
QPixmap blankPixmap(QSize size, qreal devicePixelRatio);

// Makes `widget` a black stage for a video or a player page and gives it a column layout
// without margins, into which the stage's content goes.
QVBoxLayout* blackStage(QWidget* widget);
} // namespace Theme
