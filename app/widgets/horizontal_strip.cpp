/*
 * Sets up a scroll area without frame or visible scroll bars around a single row of widgets, and
 * turns wheel events into sideways movement of the hidden horizontal bar.
 */
#include "widgets/horizontal_strip.h"

#include "widgets/wheel_scroll.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

HorizontalStrip::HorizontalStrip(int spacing, QMargins padding, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(content);
    m_layout->setContentsMargins(padding);
    m_layout->setSpacing(spacing);
    m_layout->addStretch(1);
    setWidget(content);
}

void HorizontalStrip::addWidget(QWidget* widget)
{
    // The stretch stays last so widgets pack to the left: with two widgets count() is 3, and the
    // next goes in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, widget, 0, Qt::AlignVCenter);
}

void HorizontalStrip::wheelEvent(QWheelEvent* event)
{
    scrollSideways(event, horizontalScrollBar());
}
