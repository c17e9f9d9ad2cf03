/*
 * Supplies the current time to the live views and turns guide times into display text. The
 * replaceable clock is the only shared state; the text functions take their times as arguments and
 * never ask now() themselves. The span, day and now/next texts all go through timeText(), so a
 * change of time format there reaches each of them.
 */
#include "widgets/guide_now.h"

#include "guide/programme_guide.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <atomic>

namespace {
// Atomic, so now() can read the clock on one thread while setClock() swaps it on another; null
// selects the system clock.
std::atomic<GuideNow::Clock> g_clock{nullptr};

QDateTime localTime(qint64 utcSecs)
{
    return QDateTime::fromSecsSinceEpoch(utcSecs).toLocalTime();
}
} // namespace

namespace GuideNow {

void setClock(Clock clock)
{
    g_clock.store(clock);
}

qint64 now()
{
    // Loaded once, so the pointer tested is the pointer called even if setClock() runs in between.
    if (const Clock clock = g_clock.load())
        return clock();
    return QDateTime::currentSecsSinceEpoch();
}

QString timeText(qint64 utcSecs)
{
    // the short format, without seconds where it has them (the C locale's "HH:mm:ss")
    const QLocale locale;
    // Takes the separator along with the seconds: "HH:mm:ss" becomes "HH:mm", with no colon left
    // dangling.
    static const QRegularExpression seconds(QStringLiteral("[:.]s+"));
    const QString format = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    return locale.toString(localTime(utcSecs).time(), format);
}

QString spanText(qint64 startUtc, qint64 stopUtc)
{
    return timeText(startUtc) + QStringLiteral(" – ") + timeText(stopUtc);
}

QString dayAndSpanText(qint64 startUtc, qint64 stopUtc)
{
    const QLocale locale;
    QString day = locale.toString(localTime(startUtc).date(), QStringLiteral("dddd d MMMM"));
    return day + QStringLiteral(", ") + spanText(startUtc, stopUtc);
}

QString nowNextText(const ProgrammeGuide* guide, int channel, qint64 utcSecs)
{
    if (!guide || channel < 0 || channel >= guide->channelCount())
        return QString();
    const int count = guide->programmeCount(channel);
    const int first = guide->firstEndingAfter(channel, utcSecs);
    if (first >= count)
        return QString();
    QStringList parts;
    int next = first;
    // A programme starting exactly at utcSecs counts as on; one starting later falls through and
    // becomes the "Next" part.
    if (guide->start(channel, first) <= utcSecs) {
        parts << QStringLiteral("Now: ") + guide->title(channel, first) + QStringLiteral(" until ")
                     + timeText(guide->stop(channel, first));
        next = first + 1;
    }
    if (next < count) {
        QString part = QStringLiteral("Next: ") + guide->title(channel, next);
        if (parts.isEmpty()) // nothing on: when it starts
            part += QStringLiteral(" at ") + timeText(guide->start(channel, next));
        parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

double progress(qint64 start, qint64 stop, qint64 utcSecs)
{
    // Also keeps the division below from dividing by zero.
    if (stop <= start)
        return 0;
    // For 18:00 to 19:30, 18:45 gives 2700 / 5400 = 0.5; times outside the span clamp to 0 or 1.
    return qBound(0.0, double(utcSecs - start) / double(stop - start), 1.0);
}

} // namespace GuideNow
