/*
 * Starts xdotool, blocks until it ends or 10 s pass; focus() gives 0 when the output is no number.
 */
#include "support/x_input.h"

#include <QProcess>

namespace xinput {
QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

qulonglong focus()
{
    return xdotool({QStringLiteral("getwindowfocus")}).toULongLong();
}
} // namespace xinput
