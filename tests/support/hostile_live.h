#pragma once

#include "support/fixture_server.h"

#include <QElapsedTimer>
#include <QString>

class DemoMedia;

// How a hostile live HLS server misbehaves once the stream has begun.
enum class Hostile {
    StopsAfterThree,    // every request after the third segment is accepted and never answered
    NotFoundAfterFirst, // the list answers 404 once its first segment has been served
    PausesTenSeconds,   // after the third segment, every answer waits until 10 s have passed
    NoPicture,          // the segments declare a video stream and carry none of its packets
    StallsAfterFirst,   // the second segment and every one after it are never answered
    Frozen,             // the list keeps answering and never grows: no new segment comes
    Healthy,            // plays on
};

// A live HLS list over the demo media's segments (2 s each, a sliding window of four) on a loopback
// server of its own, going wrong as `behaviour` says.
class HostileLive {
public:
    HostileLive(const DemoMedia& media, QString variant, Hostile behaviour);
    QString url() const { return m_server.url(QStringLiteral("/live/index.m3u8")); }
    void setBehaviour(Hostile behaviour) { m_behaviour = behaviour; }
    int segmentsServed() const { return m_segmentsServed; }
    // true once the pause has begun and its 10 s have passed
    bool pauseOver() const { return m_pauseEndMs > 0 && m_clock.elapsed() >= m_pauseEndMs; }
    // true once the pause has been and gone, and two segments were served after it
    bool resumed() const { return m_pauseEndMs > 0 && m_servedAfterPause >= 2; }

private:
    CannedReply playlist();
    CannedReply segment(int k);
    bool stopped() const { return m_behaviour == Hostile::StopsAfterThree && m_segmentsServed >= 3; }
    // what an answer waits for: the rest of the pause, which begins after the third segment
    int pauseLeftMs();

    const DemoMedia& m_media;
    QString m_variant;
    Hostile m_behaviour;
    FixtureServer m_server;
    QElapsedTimer m_clock;
    qint64 m_pauseEndMs = 0;
    int m_playlistFetches = 0;
    qint64 m_frozenAtMs = -1; // Frozen: the moment the list stands still at
    int m_segmentsServed = 0;
    int m_servedAfterPause = 0;
};

Q_DECLARE_METATYPE(Hostile)
