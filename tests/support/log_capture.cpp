/*
 * Routes log lines into m_lines through a sink that holds this object, hence no copying.
 */
#include "support/log_capture.h"

LogCapture::LogCapture()
{
    m_previous = setLogSink([this](const QString& line) { m_lines.append(line); });
}

LogCapture::~LogCapture()
{
    setLogSink(std::move(m_previous));
}

QStringList LogCapture::take()
{
    QStringList out = std::move(m_lines);
    m_lines.clear();
    return out;
}
