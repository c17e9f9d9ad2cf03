#include "widgets/focus_navigation.h"

#include "widgets/card_list_view.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

#include <limits>

namespace {
// The rectangle a move starts from: the current card of a card view, else the widget.
QRect globalRectOf(const QWidget* w)
{
    if (auto* cards = qobject_cast<const CardListView*>(w))
        return cards->focusRectGlobal();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The part of `w` not cut away by the widgets around it, in global coordinates.
QRect visibleGlobalRect(const QWidget* w)
{
    QRect r = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->isWindow())
            break;
        // scroll areas move their content: what lies outside their view is still reachable
        auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (qobject_cast<const QAbstractScrollArea*>(p) || (area && area->viewport() == p))
            break;
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    }
    return r;
}

// The page (or window) within which the focus moves.
QWidget* scopeOf(QWidget* w)
{
    if (Navigator* nav = Navigator::of(w)) {
        if (QWidget* top = nav->top(); top && top->isAncestorOf(w))
            return top;
    }
    return w->window();
}

bool isFocusStop(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
           && !visibleGlobalRect(w).isEmpty();
}
} // namespace

void FocusNavigation::install()
{
    static FocusNavigation* installed = nullptr;
    if (installed)
        return;
    installed = new FocusNavigation(qApp);
    qApp->installEventFilter(installed);
}

bool FocusNavigation::keepsArrows(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        // web pages and the players (whose arrows seek and set the volume) keep them
        if (p->inherits("QWebEngineView") || p->property("keepsArrowKeys").toBool()
            || p->property("playerPage").toBool() || QByteArray(p->metaObject()->className()).endsWith("PlayerScreen"))
            return true;
        if (p->isWindow())
            break;
    }
    if (qobject_cast<const CardListView*>(w))
        return false;
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

QWidget* FocusNavigation::neighbour(QWidget* from, Qt::Key key)
{
    QWidget* scope = scopeOf(from);
    const QRect origin = globalRectOf(from);
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    const int sign = (key == Qt::Key_Down || key == Qt::Key_Right) ? 1 : -1;
    QWidget* best = nullptr;
    qint64 bestScore = std::numeric_limits<qint64>::max();
    const QList<QWidget*> all = scope->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (w == from || from->isAncestorOf(w) || w->isAncestorOf(from) || !isFocusStop(w))
            continue;
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        // distance along the move (from the near edge) and across it (0 when they overlap)
        int along;
        int across;
        if (vertical) {
            along = sign > 0 ? r.top() - origin.bottom() : origin.top() - r.bottom();
            across = qMax(0, qMax(r.left() - origin.right(), origin.left() - r.right()));
            // only what lies beyond the middle of the origin in that direction
            if ((sign > 0 && r.center().y() <= origin.center().y())
                || (sign < 0 && r.center().y() >= origin.center().y()))
                continue;
        } else {
            along = sign > 0 ? r.left() - origin.right() : origin.left() - r.right();
            across = qMax(0, qMax(r.top() - origin.bottom(), origin.top() - r.bottom()));
            if ((sign > 0 && r.center().x() <= origin.center().x())
                || (sign < 0 && r.center().x() >= origin.center().x()))
                continue;
            // sideways moves stay in their row
            if (across > 0)
                continue;
        }
        const qint64 score = qint64(qMax(0, along)) + 3 * qint64(across);
        if (score < bestScore) {
            bestScore = score;
            best = w;
        }
    }
    return best;
}

void FocusNavigation::focusFromKeyboard(QWidget* target, QRect fromGlobal)
{
    target->setFocus(Qt::TabFocusReason);
    // every scroll area around it brings it into view (a strip sideways, the page downwards)
    for (QWidget* p = target->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(target, 24, 24);
        if (p->isWindow())
            break;
    }
    if (auto* cards = qobject_cast<CardListView*>(target))
        cards->setCurrentNearest(fromGlobal.center());
}

bool FocusNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter presses the focused button as Space does (dialogs keep their default button)
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (!button || watched != button || key->isAutoRepeat() || !button->isEnabled()
            || qobject_cast<QDialog*>(button->window()))
            return false;
        button->click();
        return true;
    }
    if (k != Qt::Key_Left && k != Qt::Key_Right && k != Qt::Key_Up && k != Qt::Key_Down)
        return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // the event as it first reaches the focused control (not again on its way up)
    if (!focus || watched != focus || QApplication::activePopupWidget() || keepsArrows(focus))
        return false;
    if (auto* cards = qobject_cast<CardListView*>(focus); cards && cards->canMove(Qt::Key(k)))
        return false;
    if ((k == Qt::Key_Left || k == Qt::Key_Right) && focus->property("keepsSidewaysKeys").toBool())
        return false;
    QWidget* target = neighbour(focus, Qt::Key(k));
    if (!target)
        return false;
    focusFromKeyboard(target, globalRectOf(focus));
    return true;
}
