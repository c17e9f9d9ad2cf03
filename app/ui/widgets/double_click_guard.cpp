#include "widgets/double_click_guard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

namespace {
QPointer<DoubleClickGuard>& armed()
{
    static QPointer<DoubleClickGuard> guard;
    return guard;
}
} // namespace

DoubleClickGuard::DoubleClickGuard(quint64 pressTimestamp, QPoint pressGlobalPos)
    : QObject(qApp), m_pressTimestamp(pressTimestamp), m_pressGlobalPos(pressGlobalPos)
{
    qApp->installEventFilter(this);
    // what is taken is decided by the events' own time stamps; this only makes sure that
    // the guard leaves, also when a release it waits for never comes
    QTimer::singleShot(2 * QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100, this,
                       &DoubleClickGuard::disarm);
}

void DoubleClickGuard::arm(quint64 pressTimestamp, QPoint pressGlobalPos)
{
    if (armed())
        armed()->disarm();
    armed() = new DoubleClickGuard(pressTimestamp, pressGlobalPos);
}

bool DoubleClickGuard::isArmed()
{
    return !armed().isNull();
}

void DoubleClickGuard::disarm()
{
    qApp->removeEventFilter(this);
    if (armed() == this)
        armed() = nullptr;
    deleteLater();
}

bool DoubleClickGuard::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseMove)
        return false;
    if (armed() != this)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress: {
        if (m_taking) {
            // a new press: the double click is over (its release was lost)
            disarm();
            return false;
        }
        // a double click as the application judges one: soon enough, near enough
        const QStyleHints* hints = QGuiApplication::styleHints();
        const bool soon = mouse->timestamp() >= m_pressTimestamp
                          && mouse->timestamp() - m_pressTimestamp < quint64(hints->mouseDoubleClickInterval());
        const bool near = (mouse->globalPosition().toPoint() - m_pressGlobalPos).manhattanLength()
                          <= hints->mouseDoubleClickDistance();
        if (mouse->button() == Qt::LeftButton && soon && near) {
            m_taking = true;
            return true;
        }
        disarm();
        return false;
    }
    case QEvent::MouseButtonDblClick: m_taking = true; return true;
    case QEvent::MouseMove: return m_taking;
    case QEvent::MouseButtonRelease:
        if (!m_taking)
            return false;
        if (!mouse->buttons()) // the last button held is up: the double click is over
            disarm();
        return true;
    default: return false;
    }
}
