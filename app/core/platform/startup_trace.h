#pragma once

#include <QString>

// Start-up moments, for benchmarks that time the start from outside the process:
// - with VELDO_STARTUP_TRACE_FD=<n>, writes "<event> <CLOCK_MONOTONIC nanoseconds>\n"
//   to the inherited file descriptor n (one write per line), so a parent that read the
//   same clock just before spawning gets spawn-to-event times;
// - with VELDO_TRACE_STARTUP=1, prints "startup-trace <event> <ms since the epoch>" to
//   standard error.
// Events: "application-created" (the toolkit's application object made), "root-built"
// (the screen tree made), "first-frame" (the main window's first frame painted and
// handed to the display), "cached-lists-painted" (the Home lists from the disk cache on
// screen).
void traceStartup(const QString& event);
// Traces `event` once the next paint of `target` is done and its frame handed to the
// display (the caller asks for that paint). Does nothing when tracing is off.
class QObject;
void traceAfterNextPaint(QObject* target, const QString& event);
// Whether either trace is on.
bool startupTraceEnabled();
