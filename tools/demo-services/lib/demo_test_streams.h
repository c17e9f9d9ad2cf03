#pragma once

#include "demo_reply.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class DemoServices;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// Streams for trying the native player's failure paths and subtitles, under /live/test/ on
// the demo server, and a report of the request headers the player sends:
//
//   /live/test/subtitled/index.m3u8   HLS with a WebVTT subtitle rendition (the test pattern, 12 s)
//   /live/test/silent/index.m3u8      accepts the request and never answers
//   /live/test/missing/index.m3u8     404
//   /live/test/garbage/index.m3u8     200 with bytes no player can read (also garbage/manifest.mpd)
//   /live/report/headers              JSON: the User-Agent, Referer and X-Requested-With of the
//                                     last HLS request (under /live/hls/ and /live/test/) and a count
class DemoTestStreams : public QObject {
    Q_OBJECT
public:
    using Serve =
        std::function<void(const QHttpServerRequest&, QHttpServerResponder&&, const std::function<DemoReply()>&)>;

    explicit DemoTestStreams(QObject* parent = nullptr);
    ~DemoTestStreams() override;

    // Adds the routes above; they must come before the general /live/<kind>/<slug>/<file> route.
    void addRoutes(QHttpServer& server, DemoServices& services, const Serve& serve);

    // The channels of these streams, as entries of the live playlist (category "Test").
    static QJsonArray playlistEntries(const QString& base);

    // Keeps the headers of an HLS request for the report.
    void recordHeaders(const QHttpServerRequest& request);
    QJsonObject headerReport() const;
    // Requests held open by the silent stream whose client is still connected.
    int silentCount() const;
    // Lets go of every held request (before the server goes).
    void releaseHeld();

    static QByteArray garbageBytes();
    static QByteArray subtitles(double seconds);

private:
    QByteArray m_userAgent;
    QByteArray m_referer;
    QByteArray m_requestedWith;
    int m_headerRequests = 0;
    std::vector<std::shared_ptr<QHttpServerResponder>> m_silent;
};
