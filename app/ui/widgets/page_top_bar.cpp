/*
 * Lays out a back button, a title and trailing widgets in one row. Each time the bar is shown it
 * looks up its place in the navigator to decide whether the back button appears. A click on that
 * button first emits backPressed() and then pops the page.
 */
#include "widgets/page_top_bar.h"

#include "widgets/navigator.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

PageTopBar::PageTopBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageTopBar"));
    setFixedHeight(kHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 0, 12, 0);
    m_layout->setSpacing(4);

    m_back = iconButton(QStringLiteral("arrow_back"), tr("Back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    // Hidden until showEvent() knows where the bar ended up; a page can be built before it is
    // pushed.
    m_back->setVisible(false);
    connect(m_back, &QToolButton::clicked, this, [this] {
        emit backPressed();
        // Looked up after the signal: if a listener has already popped this page, its index is -1
        // and no second page is closed. pop() does not ask the page's back handler, so work due
        // before closing belongs in a backPressed() listener.
        if (Navigator* nav = Navigator::of(this); nav && isInPushedPage(this))
            nav->pop();
    });
    m_layout->addWidget(m_back);
    m_layout->addSpacing(8);

    m_title = textLabel(QString(), Theme::font(20, QFont::Bold), Qt::white, this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    // The stretch gives the title the free width and pushes trailing widgets to the right.
    m_layout->addWidget(m_title, 1);
}

void PageTopBar::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

QString PageTopBar::title() const
{
    return m_title->text();
}

void PageTopBar::setTitleWidget(QWidget* widget)
{
    // The new widget goes right after the one it replaces, ahead of the trailing widgets: the
    // title text has index 2, after the button and the spacing, so the first replacement gets 3.
    // The replaced widget is hidden, not deleted, and title() still reads the text label.
    const int index = m_layout->indexOf(m_titleWidget ? m_titleWidget : static_cast<QWidget*>(m_title));
    (m_titleWidget ? m_titleWidget : static_cast<QWidget*>(m_title))->hide();
    m_titleWidget = widget;
    m_layout->insertWidget(index + 1, widget, 1);
    m_layout->setStretchFactor(m_title, 0);
}

void PageTopBar::addTrailing(QWidget* widget)
{
    m_layout->addWidget(widget);
}

QToolButton* PageTopBar::iconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Theme::icon(iconName, Qt::white, 24));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(toolTip);
    // The button has no text, so the tool tip also serves as its name for screen readers.
    button->setAccessibleName(toolTip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                                         "QToolButton:hover { background: rgba(255,255,255,20); }"
                                         "QToolButton:pressed { background: rgba(255,255,255,40); }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }")
                          + Theme::focusRule(QStringLiteral("QToolButton"), 20));
    return button;
}

bool PageTopBar::isInPushedPage(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // The nearest navigator decides. Index 0 is the base page, 1 and up are pushed pages, and
        // -1 is a page already taken off, which counts as not pushed.
        if (auto* nav = qobject_cast<const Navigator*>(w->parentWidget()))
            return nav->indexOf(const_cast<QWidget*>(w)) > 0;
    }
    return false;
}

void PageTopBar::showEvent(QShowEvent* event)
{
    m_back->setVisible(isInPushedPage(this));
    QWidget::showEvent(event);
}
