/*
 * Passes each log line to a replaceable sink or, when none is set, writes it to stdout as UTF-8
 * and flushes at once.
 */
#include "platform/log.h"

#include <cstdio>

namespace {
LogSink& sink()
{
    static LogSink s;
    return s;
}
} // namespace

void logLine(const QString& line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

LogSink setLogSink(LogSink s)
{
    LogSink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}
