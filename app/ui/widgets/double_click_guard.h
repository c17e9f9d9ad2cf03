#pragma once

#include <QObject>
#include <QPoint>

// Keeps the rest of a double click from the page that its first click opened. Armed at
// the first click's release, it takes (anywhere in the application) the second press of a
// double click, the double click event and their release, then leaves; any other press,
// or the double click time running out, disarms it. So a double click opens a page once
// and the page, whose own double click may mean something (full screen), sees nothing.
class DoubleClickGuard : public QObject {
    Q_OBJECT
public:
    // The first click's press: its time stamp and global position. Replaces a guard
    // already armed.
    static void arm(quint64 pressTimestamp, QPoint pressGlobalPos);
    // Whether a guard is armed (for tests).
    static bool isArmed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DoubleClickGuard(quint64 pressTimestamp, QPoint pressGlobalPos);
    void disarm();

    quint64 m_pressTimestamp;
    QPoint m_pressGlobalPos;
    bool m_taking = false; // the second press was taken: its events up to the release go too
};
