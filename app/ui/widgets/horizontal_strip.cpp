#include "widgets/horizontal_strip.h"

#include "widgets/wheel_scroll.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

HorizontalStrip::HorizontalStrip(int spacing, QMargins padding, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // the strip itself is no stop of the keyboard: its widgets are (and it scrolls to them)
    setFocusPolicy(Qt::NoFocus);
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
    // presses on the widgets of the strip (and between them) may begin a drag
    content->installEventFilter(this);

    // the bar floats over the strip's bottom edge, so showing it moves nothing
    m_indicator = new QScrollBar(Qt::Horizontal, this);
    m_indicator->setObjectName(QStringLiteral("stripIndicator"));
    m_indicator->setFocusPolicy(Qt::NoFocus);
    m_indicator->setStyleSheet(
        QStringLiteral(
            "QScrollBar:horizontal { background: transparent; height: %1px; margin: 0; border: none; }"
            "QScrollBar::handle:horizontal { background: rgba(255,255,255,110); border-radius: 3px; min-width: 30px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(kIndicatorHeight));
    m_indicator->hide();
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int min, int max) {
        m_indicator->setRange(min, max);
        m_indicator->setPageStep(bar->pageStep());
        updateIndicator();
    });
    connect(bar, &QScrollBar::valueChanged, m_indicator, &QScrollBar::setValue);
    connect(m_indicator, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
}

void HorizontalStrip::addWidget(QWidget* widget)
{
    m_layout->insertWidget(m_layout->count() - 1, widget, 0, Qt::AlignVCenter);
}

bool HorizontalStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::ChildAdded) {
        // every widget put in the strip, by addWidget() or through the layout
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && child != m_indicator)
            child->installEventFilter(this);
    }
    if (dragEvent(watched, event))
        return true;
    return QScrollArea::eventFilter(watched, event);
}

bool HorizontalStrip::dragEvent(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    QScrollBar* bar = horizontalScrollBar();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        m_pressed = true;
        m_dragging = false;
        m_pressGlobal = me->globalPosition().toPoint();
        m_pressValue = bar->value();
        // a press between the widgets belongs to the strip: it can only begin a drag
        return watched == widget();
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!m_pressed || !(me->buttons() & Qt::LeftButton))
            return false;
        const int dx = me->globalPosition().toPoint().x() - m_pressGlobal.x();
        if (!m_dragging && qAbs(dx) > kDragThreshold && bar->maximum() > 0) {
            m_dragging = true;
            // the widget under the press is no longer being pressed: no tap comes of it
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->setDown(false);
            updateIndicator();
        }
        if (!m_dragging)
            return false;
        bar->setValue(m_pressValue - dx);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        m_pressed = false;
        if (!m_dragging)
            return false;
        m_dragging = false;
        updateIndicator();
        return true;
    }
    default: return false;
    }
}

void HorizontalStrip::wheelEvent(QWheelEvent* event)
{
    if (scrollSideways(event, horizontalScrollBar()))
        return;
    // plain vertical motion moves the strip while it can move that way; at its ends the
    // page around it scrolls on
    QScrollBar* bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const int dy = pixels.isNull() ? event->angleDelta().y() : pixels.y();
    const int step = pixels.isNull() ? dy * 40 / 120 * 3 : dy;
    const int target = qBound(bar->minimum(), bar->value() - step, bar->maximum());
    if (target == bar->value()) {
        event->ignore();
        return;
    }
    bar->setValue(target);
    event->accept();
}

void HorizontalStrip::enterEvent(QEnterEvent* event)
{
    QScrollArea::enterEvent(event);
    m_hovered = true;
    updateIndicator();
}

void HorizontalStrip::leaveEvent(QEvent* event)
{
    QScrollArea::leaveEvent(event);
    m_hovered = false;
    updateIndicator();
}

void HorizontalStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    m_indicator->setGeometry(0, height() - kIndicatorHeight - 1, width(), kIndicatorHeight);
    updateIndicator();
}

void HorizontalStrip::updateIndicator()
{
    const bool shown = (m_hovered || m_dragging) && horizontalScrollBar()->maximum() > 0;
    if (shown) {
        m_indicator->raise();
        m_indicator->show();
    } else {
        m_indicator->hide();
    }
}
