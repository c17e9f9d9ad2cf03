/*
 * Paints the watch button by hand in two states, ready and fetching. setFetching() is the one
 * switch between them: it sets flag, enabled state and label together, and paintEvent() reads them
 * to choose fill, symbol and text colour. Whoever turns fetching on must turn it off again, or the
 * button stays disabled.
 */
#include "widgets/watch_button.h"

#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

WatchButton::WatchButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("watchButton"));
    setFixedHeight(buttonHeight);
    setCursor(Qt::PointingHandCursor);
    setFetching(false);
}

void WatchButton::setFetching(bool fetching)
{
    m_fetching = fetching;
    // Disabled while fetching, so a second click cannot start another fetch.
    setEnabled(!fetching);
    setText(fetching ? QStringLiteral("FETCHING PLAYER...") : QStringLiteral("WATCH NOW"));
    update();
}

void WatchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = underMouse() && isEnabled() ? Theme::accentHover : Theme::accent;
    // Fetching overrides the hover choice above.
    if (m_fetching)
        fill = Theme::withAlpha(Theme::accent, 0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (hasFocus()) {
        // inside the button: the page leaves no room around it
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // With a pen 2 wide, the white ring covers 0.5 to 2.5 pixels from the edge and the dark
        // one 3.5 to 5.5, with the fill showing between.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 11, 11);
        p.setPen(QPen(Theme::onAccent, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 8, 8);
    }
    const QFont font = Theme::font(16, QFont::Bold);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const qreal iconSize = 24;
    const qreal total = iconSize + 10 + textWidth;
    // Centres symbol and text as one group: in a width of 300, a text of 116 makes 24 + 10 + 116 =
    // 150, so x is 75.
    const qreal x = (width() - total) / 2;
    const QRectF iconBox(x, (height() - iconSize) / 2, iconSize, iconSize);
    if (m_fetching)
        Spinner::paint(p, iconBox.center(), 18, 2.5, Qt::white, this);
    else
        Theme::drawIcon(p, iconBox, QStringLiteral("play_arrow"), Theme::onAccent);
    p.setFont(font);
    p.setPen(m_fetching ? QColor(Qt::white) : Theme::onAccent);
    // The 2 extra pixels keep rounding from clipping the last letter.
    p.drawText(QRectF(iconBox.right() + 10, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void WatchButton::enterEvent(QEnterEvent* e)
{
    // The fill depends on underMouse(), so entering and leaving must repaint.
    update();
    QPushButton::enterEvent(e);
}

void WatchButton::leaveEvent(QEvent* e)
{
    update();
    QPushButton::leaveEvent(e);
}
