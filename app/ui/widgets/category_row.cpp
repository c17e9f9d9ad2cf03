/*
 * Lays out, paints and handles input for a row of chips inside a single widget. setLabels()
 * computes the left edges once, and painting, hit testing and the size hint all read them, so
 * labels and edges must change together. Taps and keys end in chipClicked(), which leaves the
 * selection alone: the highlight changes only when setSelection() is called. The keyboard's chip
 * is separate from the selected one, and visibleRequested() asks for it to be scrolled into view.
 */
#include "widgets/category_row.h"
#include "widgets/accessibility.h"

#include "widgets/theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kPadX = 16;

// The fonts are built on first use and then shared by all rows.
const QFont& chipFont(bool selected)
{
    static const QFont plain = Theme::font(14, QFont::Medium);
    static const QFont bold = Theme::font(14, QFont::Bold);
    return selected ? bold : plain;
}
} // namespace

CategoryRow::CategoryRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("categoryRow"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needed so that mouseMoveEvent() also runs with no button held and can change the cursor.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Categories"));
    Accessibility::install();
}

void CategoryRow::setLabels(const QStringList& labels, int specials)
{
    m_labels = labels;
    // The first chip is never special, so five labels allow at most four specials, and an empty
    // list none.
    m_specials = qBound(0, specials, qMax(0, int(labels.size()) - 1));
    m_lefts.clear();
    m_lefts.reserve(labels.size() + 1);
    // every chip is as wide as its label in the bold (selected) font: choosing one moves none
    const QFontMetricsF fm(chipFont(true));
    // The first chip starts at 16. If its label is 50.3 wide, it takes 83 pixels (32 of padding
    // plus the text, rounded up), and after the gap of 8 the next one starts at 107.
    qreal x = kPadding;
    for (const QString& label : labels) {
        m_lefts << x;
        x += std::ceil(kPadX * 2 + fm.horizontalAdvance(label)) + kGap;
    }
    // The extra last entry is the end of the last chip, so the gap added after it is taken off
    // again.
    m_lefts << x - (labels.isEmpty() ? 0 : kGap);
    // A shorter list may have lost the keyboard's chip, so the index is pulled back into range;
    // the first selected chip, if there is one, then takes its place.
    m_focus = qBound(0, m_focus, qMax(0, int(labels.size()) - 1));
    for (int i = 0; i < m_labels.size(); ++i)
        if (isSelected(i)) {
            m_focus = i;
            break;
        }
    updateGeometry();
    update();
}

void CategoryRow::setSelection(const QString& label, int special)
{
    if (label == m_selected && special == m_selectedSpecial)
        return;
    m_selected = label;
    m_selectedSpecial = special;
    update();
}

QRectF CategoryRow::chipRect(int index) const
{
    const qreal left = m_lefts.at(index);
    // A chip ends one gap before its neighbour starts; the last one ends at the extra entry, which
    // holds no gap.
    const qreal right = index + 1 < m_labels.size() ? m_lefts.at(index + 1) - kGap : m_lefts.at(index + 1);
    return QRectF(left, (height() - kChipHeight) / 2.0, right - left, kChipHeight);
}

int CategoryRow::chipAt(QPoint pos) const
{
    // Also keeps the search below from stepping back from the end of an empty edge list, as before
    // the first setLabels().
    if (m_labels.isEmpty())
        return -1;
    // the last chip whose left edge is at or before the point
    const auto it = std::upper_bound(m_lefts.begin(), m_lefts.end() - 1, qreal(pos.x()));
    // The search finds the first edge beyond the point, so the chip is the one before it. With
    // edges 16 and 107, x = 110 gives chip 1, and x = 5 gives -1, which means no chip.
    const int index = int(it - m_lefts.begin()) - 1;
    if (index < 0 || index >= m_labels.size())
        return -1;
    // A point in the gap after a chip, or above or below it, still finds that index and is refused
    // here.
    return chipRect(index).contains(pos) ? index : -1;
}

QSize CategoryRow::sizeHint() const
{
    const qreal end = m_lefts.isEmpty() ? 0 : m_lefts.last();
    // The 8 extra pixels leave 4 above and below the chips, enough for the focus ring, which
    // reaches 2.5 beyond a chip.
    return QSize(int(std::ceil(end + kPadding)), kChipHeight + 8);
}

void CategoryRow::paintEvent(QPaintEvent* event)
{
    if (m_labels.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    // from the last chip that begins at or before the dirty area's left edge
    const int first = qMax(
        0, int(std::upper_bound(m_lefts.begin(), m_lefts.end() - 1, qreal(dirty.left())) - m_lefts.begin()) - 1);
    for (int i = first; i < m_labels.size(); ++i) {
        // Moved in by half a pixel so that the 1 pixel outline stays within the chip's rectangle.
        const QRectF box = chipRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
        // The edges ascend, so no later chip can touch the dirty area either.
        if (box.left() > dirty.right())
            break;
        const bool selected = isSelected(i);
        const qreal radius = box.height() / 2;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 40), 1));
            p.setBrush(QColor(255, 255, 255, 20));
        }
        p.drawRoundedRect(box, radius, radius);
        p.setFont(chipFont(selected));
        p.setPen(selected ? QColor(Qt::white) : Theme::grey);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_labels.at(i));
        if (i == m_focus && showsFocusRing()) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
        }
    }
}

// Clamps the index, so Left on the first chip and Right on the last stay where they are. It also
// turns the ring on, as long as the widget has the focus.
void CategoryRow::moveFocus(int index)
{
    if (m_labels.isEmpty())
        return;
    index = qBound(0, index, int(m_labels.size()) - 1);
    m_keyboardFocus = true;
    const bool moved = index != m_focus;
    m_focus = index;
    // Sent even if the chip did not change, so that a key press brings back a chip that was
    // scrolled out of view.
    emit visibleRequested(chipRect(index).toAlignedRect());
    update();
    if (moved)
        Accessibility::notifyFocus(this, index);
}

// An index outside the list is ignored; a valid one sends the same signal as a tap, without moving
// the keyboard's chip.
void CategoryRow::chooseChip(int index)
{
    if (index >= 0 && index < m_labels.size())
        emit chipClicked(index, m_labels.at(index));
}

void CategoryRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: moveFocus(m_focus - 1); break;
    case Qt::Key_Right: moveFocus(m_focus + 1); break;
    case Qt::Key_Home: moveFocus(0); break;
    case Qt::Key_End: moveFocus(int(m_labels.size()) - 1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key chooses once: its repeats are accepted but do nothing.
        if (!event->isAutoRepeat() && m_focus >= 0 && m_focus < m_labels.size())
            emit chipClicked(m_focus, m_labels.at(m_focus));
        break;
    // Other keys return before accept(), so the base class can pass them on to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CategoryRow::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Focus gained by a click or set by code shows no ring and asks for no scrolling.
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    QWidget::focusInEvent(event);
    if (m_keyboardFocus && m_focus < m_labels.size())
        emit visibleRequested(chipRect(m_focus).toAlignedRect());
    update();
}

void CategoryRow::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
}

void CategoryRow::mousePressEvent(QMouseEvent* event)
{
    // A press with another button, or between chips, stores -1, so the release that follows
    // chooses nothing.
    m_pressed = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
    event->accept();
}

void CategoryRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The stored press is cleared on every release, whatever its outcome, so it cannot pair with a
    // later one.
    const int pressed = std::exchange(m_pressed, -1);
    // A tap counts only if it ends on the chip where it began; sliding off before letting go
    // cancels it.
    if (event->button() != Qt::LeftButton || pressed < 0 || chipAt(event->position().toPoint()) != pressed)
        return;
    // Hides the ring after a tap, while the tapped chip becomes the one the arrow keys continue
    // from.
    m_keyboardFocus = false;
    m_focus = pressed;
    update();
    emit chipClicked(pressed, m_labels.at(pressed));
}

void CategoryRow::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(chipAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
