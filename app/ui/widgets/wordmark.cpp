/*
 * Draws a short fixed word with a raised plus sign from font metrics alone, so it scales with its
 * fonts. The two factories fix fonts, colours and the plus sign's shift; width() and paint() then
 * measure with the same letter font. In both forms the plus reaches 4 pixels past width(), which a
 * caller must leave room for.
 */
#include "widgets/wordmark.h"

#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
const QString kLetters = QStringLiteral("VELDO");

// the extra space the font puts after each letter
qreal spacingOf(const QFont& font)
{
    // A percentage spacing, the type QFont starts with, is no pixel count and is taken as 0.
    return font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0;
}
} // namespace

Wordmark::Wordmark(QFont font, QColor color, QFont plusFont, QPointF plusShift)
    : m_font(std::move(font)), m_color(color), m_plusFont(std::move(plusFont)), m_plusShift(plusShift)
{
}

Wordmark Wordmark::header()
{
    QFont font = Theme::font(18, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return Wordmark(font, Theme::accent, Theme::font(12, QFont::Bold), QPointF(4, -6));
}

Wordmark Wordmark::titleBar()
{
    return Wordmark(Theme::font(14, QFont::DemiBold), Qt::white, Theme::font(10, QFont::Bold), QPointF(4, -1));
}

qreal Wordmark::width() const
{
    return QFontMetricsF(m_font).horizontalAdvance(kLetters) - spacingOf(m_font);
}

void Wordmark::paint(QPainter& p, QPointF baselineStart) const
{
    const QFontMetricsF fm(m_font);
    p.save();
    p.setFont(m_font);
    p.setPen(m_color);
    p.drawText(baselineStart, kLetters);
    // the "O"'s box: its advance without the letter spacing, as high as the font's ascent
    const qreal oRight = baselineStart.x() + fm.horizontalAdvance(kLetters.left(4))
                         + fm.horizontalAdvance(kLetters.right(1)) - spacingOf(m_font);
    const qreal oTop = baselineStart.y() - fm.ascent();
    const QFontMetricsF pm(m_plusFont);
    p.setFont(m_plusFont);
    p.setPen(Theme::accent);
    // drawText wants the left end of the baseline, so the plus's advance comes off its right edge
    // and its ascent is added to its top: with oRight 100, shift 4 and an advance of 8 it starts
    // at 96.
    p.drawText(QPointF(oRight + m_plusShift.x() - pm.horizontalAdvance(QLatin1Char('+')),
                       oTop + m_plusShift.y() + pm.ascent()),
               QStringLiteral("+"));
    p.restore();
}
