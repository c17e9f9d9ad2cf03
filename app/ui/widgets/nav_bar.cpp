/*
 * Draws a row of near-equal items and turns mouse positions into item indexes. Painting, hover and
 * presses share the geometry of itemRect(), so what is drawn and what reacts stay aligned. A press
 * emits itemTapped() and leaves the selection as it is; the highlight moves when setCurrentIndex()
 * is called, which repaints and emits nothing.
 */
#include "widgets/nav_bar.h"

#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 68;
const QColor kUnselected(0x8A, 0x8F, 0xA3);
} // namespace

NavBar::NavBar(QList<Item> items, QWidget* parent) : QWidget(parent), m_items(std::move(items))
{
    setObjectName(QStringLiteral("navBar"));
    setFixedHeight(kHeight);
    // Hover needs move events while no button is held.
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent() has to fill the whole rectangle before
    // it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

QSize NavBar::sizeHint() const
{
    return QSize(400, kHeight);
}

void NavBar::setCurrentIndex(int index)
{
    if (index == m_current || index < 0 || index >= m_items.size())
        return;
    m_current = index;
    update();
}

QRect NavBar::itemRect(int index) const
{
    // At least 1, so an empty bar does not divide by zero. Neighbours share a computed edge
    // instead of a rounded width: 400 px and 3 items give edges 0, 133, 266 and 400, so the widths
    // 133, 133 and 134 leave no gap.
    const int n = qMax(1, int(m_items.size()));
    const int x0 = index * width() / n;
    const int x1 = (index + 1) * width() / n;
    return QRect(x0, 0, x1 - x0, height());
}

int NavBar::indexAt(const QPoint& pos) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (itemRect(i).contains(pos))
            return i;
    }
    return -1;
}

void NavBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), Theme::background);
    p.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 13));
    for (int i = 0; i < m_items.size(); ++i) {
        const QRect r = itemRect(i);
        const bool selected = i == m_current;
        const QColor color = selected ? Theme::accent : kUnselected;
        const QRectF pill(r.center().x() - 32, 10, 64, 32);
        if (selected || i == m_hover) {
            QPainterPath path;
            path.addRoundedRect(pill, 16, 16);
            QColor fill = Theme::accent;
            fill.setAlpha(selected ? 36 : 16);
            p.fillPath(path, fill);
        }
        Theme::drawIcon(p, QRectF(pill.center().x() - 12, pill.center().y() - 12, 24, 24), m_items[i].icon, color);
        p.setPen(color);
        p.setFont(Theme::font(12, selected ? QFont::Bold : QFont::Medium));
        p.drawText(QRect(r.left(), 44, r.width(), 18), Qt::AlignHCenter | Qt::AlignTop, m_items[i].label);
    }
}

void NavBar::mousePressEvent(QMouseEvent* event)
{
    const int i = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && i >= 0)
        emit itemTapped(i);
}

void NavBar::mouseMoveEvent(QMouseEvent* event)
{
    const int i = indexAt(event->position().toPoint());
    if (i != m_hover) {
        m_hover = i;
        update();
    }
}

void NavBar::leaveEvent(QEvent*)
{
    // -1 matches no item, so the next paint draws no hover pill.
    m_hover = -1;
    update();
}
