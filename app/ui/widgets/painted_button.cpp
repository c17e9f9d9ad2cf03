/*
 * Remembers how the button got its focus, so that the ring is painted for keyboard focus alone,
 * and lets Enter and Return click it. The focus handlers set and clear one flag, which
 * paintFocusRing() reads when the button is painted.
 */
#include "widgets/painted_button.h"

#include "widgets/theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

PaintedButton::PaintedButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PaintedButton::keyPressEvent(QKeyEvent* event)
{
    // Space is the toolkit's own; Enter and Return activate as well
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        // A held key sends repeated presses: the first one clicks, and the repeats fall through to
        // the base class.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PaintedButton::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void PaintedButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void PaintedButton::paintFocusRing(QPainter& painter, const QRectF& box, qreal radius) const
{
    if (showsKeyboardFocus())
        Theme::paintFocusRing(painter, box, radius);
}
