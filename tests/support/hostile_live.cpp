/*
 * Serves a sliding live HLS list and its segments over loopback, going wrong partway as the chosen
 * behaviour says. The list and segment handlers share one clock, one count of served segments and
 * one pause end, so serving a segment changes what the next list request gets. The clock starts
 * with the first list fetch, so a client must ask for the list before its segments.
 */
#include "support/hostile_live.h"

#include "demo_media.h"

#include <QFile>

#include <algorithm>

HostileLive::HostileLive(const DemoMedia& media, QString variant, Hostile behaviour)
    : m_media(media), m_variant(std::move(variant)), m_behaviour(behaviour)
{
    m_server.route(QStringLiteral("/live/index.m3u8"), [this](const RecordedRequest&) { return playlist(); });
    for (int k = 0; k < 200; ++k)
        m_server.route(QStringLiteral("/live/%1.ts").arg(k), [this, k](const RecordedRequest&) { return segment(k); });
}

CannedReply HostileLive::playlist()
{
    if (!m_clock.isValid())
        m_clock.start();
    ++m_playlistFetches;
    if (stopped())
        return CannedReply::stall();
    // (the app reads the list once before the player does: the player's first fetch counts)
    if (m_behaviour == Hostile::NotFoundAfterFirst && m_segmentsServed > 0)
        return CannedReply::html("gone", 404);
    // the demo services' live list (a sliding window, "<k>.ts"), a little way in
    qint64 at = m_clock.elapsed();
    if (m_behaviour == Hostile::Frozen) {
        if (m_frozenAtMs < 0)
            m_frozenAtMs = at;
        at = m_frozenAtMs;
    } else {
        // Forgetting the moment lets a later switch to Frozen stop the list where it then stands,
        // not at an earlier freeze.
        m_frozenAtMs = -1;
    }
    CannedReply r = CannedReply::html(m_media.liveHlsPlaylist(m_variant, at + 4000));
    r.contentType = "application/vnd.apple.mpegurl";
    return r.after(pauseLeftMs());
}
CannedReply HostileLive::segment(int k)
{
    if (stopped() || (m_behaviour == Hostile::StallsAfterFirst && m_segmentsServed >= 1))
        return CannedReply::stall();
    QFile f(m_media.liveSegmentFile(m_variant, k));
    if (!f.open(QIODevice::ReadOnly))
        return CannedReply::html("no segment", 404);
    QByteArray bytes = f.readAll();
    if (m_behaviour == Hostile::NoPicture) {
        // the video's packets (PID 0x100) become null packets: the tables still name it
        for (qsizetype at = 0; at + 188 <= bytes.size(); at += 188) {
            // The PID is 13 bits: the low five of byte 1 and all of byte 2. Setting them to 0x1FFF
            // makes a null packet and keeps the three flag bits above.
            if (((uchar(bytes[at + 1]) & 0x1F) << 8 | uchar(bytes[at + 2])) == 0x100) {
                bytes[at + 1] = char((uchar(bytes[at + 1]) & 0xE0) | 0x1F);
                bytes[at + 2] = char(0xFF);
            }
        }
    }
    // Taken before the count goes up: the third segment still sees 2 and leaves at once, and the
    // next request sees 3 and starts the pause.
    const int delay = pauseLeftMs();
    ++m_segmentsServed;
    if (m_pauseEndMs > 0 && delay == 0)
        ++m_servedAfterPause;
    CannedReply r = CannedReply::html(bytes);
    r.contentType = "video/mp2t";
    return r.after(delay);
}
int HostileLive::pauseLeftMs()
{
    if (m_behaviour != Hostile::PausesTenSeconds || m_segmentsServed < 3)
        return 0;
    if (m_pauseEndMs == 0)
        m_pauseEndMs = m_clock.elapsed() + 10000;
    // Asked 4 s into the pause this gives 6000, so answers held back by it fall due together.
    return int(std::max<qint64>(0, m_pauseEndMs - m_clock.elapsed()));
}
