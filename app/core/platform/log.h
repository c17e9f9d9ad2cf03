#pragma once

#include <QString>
#include <functional>

// Console log: plain lines, no level and no time stamp.
void logLine(const QString& line);

// Replaces where log lines go (tests capture them); an empty function restores stdout.
// Returns the previous sink.
using LogSink = std::function<void(const QString&)>;
LogSink setLogSink(LogSink sink);
