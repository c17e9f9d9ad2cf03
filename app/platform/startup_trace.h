#pragma once

#include <QString>

// With VELDO_TRACE_STARTUP=1 in the environment, prints "startup-trace <event> <ms since
// the epoch>" to standard error, so a benchmark can time the start from outside.
void traceStartup(const QString& event);
// Traces `event` once `widget` has been painted after this call.
class QWidget;
void traceAfterNextPaint(QWidget* widget, const QString& event);
