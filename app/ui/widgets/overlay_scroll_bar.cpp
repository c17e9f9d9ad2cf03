/*
 * Builds a second scroll bar as a child of the view and ties it to the view's own one. Range and
 * page step flow from the own bar to the overlay, values flow both ways, and the view has to call
 * place() whenever its size changes.
 */
#include "widgets/overlay_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace OverlayScrollBar {

QScrollBar* attach(QAbstractScrollArea* view, const QString& objectName)
{
    auto* bar = new QScrollBar(Qt::Vertical, view);
    bar->setObjectName(objectName);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; border: none; }"
            "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 4px; min-height: 30px; }"
            "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,110); }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(kWidth));
    bar->hide();
    QScrollBar* own = view->verticalScrollBar();
    // The overlay stays hidden until the first range change that leaves something to scroll; a
    // range such as 0 to 0 hides it again. The page step is copied along so that the handle's
    // length fits.
    QObject::connect(own, &QScrollBar::rangeChanged, bar, [bar, own](int min, int max) {
        bar->setRange(min, max);
        bar->setPageStep(own->pageStep());
        bar->setVisible(max > min);
    });
    QObject::connect(own, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    // The two connections do not loop: setValue() emits nothing when the value is unchanged.
    QObject::connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    return bar;
}

void place(QScrollBar* bar, const QAbstractScrollArea* view)
{
    // Leaves 1 px free at the right: a view 300 px wide puts the bar at x 291 to 299.
    bar->setGeometry(view->width() - kWidth - 1, 0, kWidth, view->height());
    bar->raise();
}

} // namespace OverlayScrollBar
