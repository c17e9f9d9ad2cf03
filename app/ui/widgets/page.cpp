/*
 * Paints the background of a page and, when asked for a top bar, sets up the column that derived
 * pages fill below it.
 */
#include "widgets/page.h"

#include "widgets/page_top_bar.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QVBoxLayout>

Page::Page(const QString& objectName, Bar bar, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    // Holds because paintEvent() fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (bar == Bar::Top) {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        m_topBar = new PageTopBar(this);
        m_column->addWidget(m_topBar);
    }
}

void Page::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
}
