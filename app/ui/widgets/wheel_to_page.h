#pragma once

#include <QObject>

// A closed dropdown leaves the wheel to the page around it: turning the wheel over it
// scrolls the page instead of changing the choice.
class WheelToPage : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
