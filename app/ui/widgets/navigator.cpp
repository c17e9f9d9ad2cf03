#include "widgets/navigator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>

#include <memory>

Navigator::Navigator(QWidget* basePage, QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    addWidget(basePage);
    qApp->installEventFilter(this);
    // shortcuts rather than key presses, so the keys go back from anywhere in the page,
    // also from a focused button or field; they are live only while a page is pushed
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::AltModifier | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(key, this, this, &Navigator::requestBack, Qt::WidgetWithChildrenShortcut);
        m_backKeys << shortcut;
    }
    updateBackKeys();
}

void Navigator::updateBackKeys()
{
    for (QShortcut* shortcut : std::as_const(m_backKeys))
        shortcut->setEnabled(count() > 1);
}

Navigator::~Navigator()
{
    // the pages (also popped ones not yet deleted) go after this object's maps, with the
    // widget: what they would tell it on the way out is not heard
    for (QObject* child : children())
        disconnect(child, &QObject::destroyed, this, nullptr);
}

Navigator* Navigator::of(const QWidget* widget)
{
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w))
            return nav;
    }
    return nullptr;
}

void Navigator::push(QWidget* page)
{
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
        m_focusUnder.insert(page, focus);
        connect(page, &QObject::destroyed, this, [this, page] { m_focusUnder.remove(page); });
    }
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    updateBackKeys();
    emit pagesChanged();
}

void Navigator::pop()
{
    if (count() <= 1)
        return;
    QWidget* page = widget(count() - 1);
    m_backHandlers.remove(page);
    const QPointer<QWidget> focusUnder = m_focusUnder.take(page);
    removeWidget(page);
    setCurrentIndex(count() - 1);
    page->hide();
    // the keyboard goes on where it was before the page came (the card that opened it)
    if (focusUnder && focusUnder->isVisible() && !isCovered(focusUnder))
        focusUnder->setFocus(Qt::OtherFocusReason);
    else if (focusUnder && currentWidget())
        currentWidget()->setFocus(Qt::OtherFocusReason); // that control left meanwhile: its page
    page->deleteLater();
    updateBackKeys();
    emit pagesChanged();
}

void Navigator::requestBack()
{
    if (count() <= 1)
        return;
    const auto handler = m_backHandlers.constFind(currentWidget());
    if (handler != m_backHandlers.constEnd()) {
        const std::function<void()> answer = *handler; // the page may go while it answers
        answer();
        return;
    }
    pop();
}

void Navigator::setBackHandler(QWidget* page, std::function<void()> handler)
{
    if (!page)
        return;
    if (!handler) {
        m_backHandlers.remove(page);
        return;
    }
    m_backHandlers.insert(page, std::move(handler));
    // a page deleted by other means takes its handler with it
    connect(page, &QObject::destroyed, this, [this, page] { m_backHandlers.remove(page); });
}

bool Navigator::isCovered(const QWidget* w) const
{
    const QWidget* topPage = currentWidget();
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p == topPage)
            return false;
        if (p == this)
            return true;
    }
    return false;
}

bool Navigator::isTakenOff(const QWidget* widget)
{
    // a removed page keeps the navigator as its parent until it is deleted
    for (const QWidget* page = widget; page; page = page->parentWidget()) {
        if (const auto* nav = qobject_cast<const Navigator*>(page->parentWidget()))
            return nav->indexOf(const_cast<QWidget*>(page)) < 0;
    }
    return false;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    // the mouse's back button, pressed anywhere over the pages: seen before the widget
    // under the pointer, which might take the press for itself
    if (event->type() == QEvent::MouseButtonPress && count() > 1
        && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton && watched->isWidgetType()
        && isAncestorOf(static_cast<QWidget*>(watched))) {
        requestBack();
        return true;
    }
    return QStackedWidget::eventFilter(watched, event);
}

bool Navigator::whenRemoved(QWidget* page, std::function<void()> onRemoved)
{
    Navigator* nav = of(page);
    if (!nav)
        return false;
    auto fired = std::make_shared<bool>(false);
    QPointer<Navigator> guard(nav);
    connect(nav, &Navigator::pagesChanged, page, [page, guard, fired, onRemoved = std::move(onRemoved)] {
        if (*fired || !guard || guard->indexOf(page) >= 0)
            return;
        *fired = true;
        onRemoved();
    });
    return true;
}
