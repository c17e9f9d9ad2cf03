#pragma once

#include "platform/log.h"

#include <QStringList>

// Captures every logLine() while it lives (RAII around setLogSink); restores the
// previous sink when destroyed.
//
//   LogCapture log;
//   ... run the code ...
//   QCOMPARE(log.lines(), QStringList{"Key failed: 401. Rotating key..."});
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return m_lines; }
    // The captured lines, leaving the capture empty.
    QStringList take();
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    LogSink m_previous;
};
