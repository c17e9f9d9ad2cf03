#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>

class QPainter;

// The product's name drawn as its logo: "VELDO" with a small "+" raised over the top
// right corner of the "O". The home header and the title bar draw it in their own sizes.
class Wordmark {
public:
    // Home header: accent, 18 bold, letter spacing 2; "+" 12 bold, 6 above and 4 to the
    // right of the "O"'s box.
    static Wordmark header();
    // Title bar: white, 14 semi-bold; "+" 10 bold in the accent colour, overlapping the
    // "O"'s upper right corner slightly.
    static Wordmark titleBar();

    const QFont& font() const { return m_font; }
    // Width of the letters (without the trailing letter spacing).
    qreal width() const;
    // Paints the letters with their baseline starting at `baselineStart`, then the "+".
    void paint(QPainter& painter, QPointF baselineStart) const;

private:
    Wordmark(QFont font, QColor color, QFont plusFont, QPointF plusShift);
    QFont m_font;
    QColor m_color;
    QFont m_plusFont;
    // where the "+"'s box sits: its right edge and its top, from the "O"'s top right corner
    QPointF m_plusShift;
};
