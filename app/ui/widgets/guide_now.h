#pragma once

#include <QString>

#include <memory>

class ProgrammeGuide;

// What the live views show of a programme guide at the present moment: the clock they
// ask (replaceable, so that a test can hold the time still) and the texts built from the
// programme on and the one after it. Times are shown in the viewer's time zone, in the
// locale's short time format.
namespace GuideNow {
// The clock: UTC seconds since the epoch. nullptr puts the system clock back.
using Clock = qint64 (*)();
void setClock(Clock clock);
qint64 now();

// "19:30" (the locale's short time, without seconds) for a UTC time.
QString timeText(qint64 utcSecs);
// "18:00 – 19:30"
QString spanText(qint64 startUtc, qint64 stopUtc);
// A programme's place in time for the details: "Thursday 31 December, 18:00 – 19:30" (the
// locale's long date without the year).
QString dayAndSpanText(qint64 startUtc, qint64 stopUtc);

// The line below the channel grid and the card's tooltip for guide channel `channel`:
// "Now: <title> until 19:30 · Next: <title>"; with nothing on, "Next: <title> at 20:00";
// empty when neither is (or without a guide, or for channel -1).
QString nowNextText(const ProgrammeGuide* guide, int channel, qint64 utcSecs);

// How far the programme on from `start` to `stop` has run at `utcSecs`, 0 to 1.
double progress(qint64 start, qint64 stop, qint64 utcSecs);
} // namespace GuideNow
