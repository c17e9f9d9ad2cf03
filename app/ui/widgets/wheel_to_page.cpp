/*
 * Keeps the wheel from changing closed combo boxes.
 */
#include "widgets/wheel_to_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

bool WheelToPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* box = qobject_cast<QComboBox*>(watched);
        if (box && !box->view()->isVisible()) {
            // Ignored, the event goes on to the parent widget.
            event->ignore();
            return true;
        }
    }
    return false;
}
