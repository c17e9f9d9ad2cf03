#pragma once

#include <QString>

// With VELDO_TRACE_STARTUP=1 in the environment, prints "startup-trace <event> <ms since
// the epoch>" to standard error, so a benchmark can time the start from outside.
void traceStartup(const QString& event);
// Traces `event` once `target` has received its next paint event (the caller asks for
// that paint).
class QObject;
void traceAfterNextPaint(QObject* target, const QString& event);
