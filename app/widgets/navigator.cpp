/*
 * Keeps pages in a stack in the order they were opened, push and pop both leaving the last one
 * showing. Keys and the mouse's back button end in the same pop, and the lookups climb parent
 * links.
 */
#include "widgets/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>

Navigator::Navigator(QWidget* basePage, QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    addWidget(basePage);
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
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    emit pagesChanged();
}

void Navigator::pop()
{
    if (count() <= 1)
        return;
    QWidget* page = widget(count() - 1);
    removeWidget(page);
    setCurrentIndex(count() - 1);
    // removeWidget() leaves the page a child of the stack, so it is hidden here; deletion waits
    // for the event loop, as the pop may come from a handler inside that page.
    page->hide();
    page->deleteLater();
    emit pagesChanged();
}

bool Navigator::isCovered(const QWidget* w) const
{
    const QWidget* topPage = currentWidget();
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        // Widgets of the top page meet it before the navigator; one outside the navigator meets
        // neither and counts as not covered.
        if (p == topPage)
            return false;
        if (p == this)
            return true;
    }
    return false;
}

void Navigator::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier))
        && count() > 1) {
        pop();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

void Navigator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton && count() > 1) {
        pop();
        return;
    }
    QStackedWidget::mousePressEvent(event);
}
