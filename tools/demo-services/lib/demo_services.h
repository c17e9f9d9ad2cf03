#pragma once

#include "demo_failures.h"
#include "demo_guide.h"
#include "demo_reply.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QTemporaryDir;
class QHttpServerRequest;
class QHttpServerResponder;
class DemoArtwork;
class DemoCatalogue;
class DemoMedia;
class DemoSigner;
class DemoTestStreams;

// Local stand-ins for every outside service the app talks to, served on 127.0.0.1: the
// catalogue web API and image service, the live playlist with its test streams, the
// streaming server list with embed pages, a watch page, a cloud-drive preview and the update
// answer. Failures can be switched on at run time through failures().
class DemoServices : public QObject {
    Q_OBJECT
public:
    struct LiveChannel {
        QString slug;
        QString name;
        QString group; // empty: the entry carries no sub-category
        bool dash = false;
        QString variant; // media variant that feeds the stream
        bool drm = false;
        QString license; // "kid:key" in hex for protected channels
    };

    explicit DemoServices(QObject* parent = nullptr);
    ~DemoServices() override;

    // Listens on 127.0.0.1:port (0 = any free port); false when the port cannot be bound.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    // Writes an INI settings file that points the app at this server (with the public key
    // of the update signing key); false on write errors.
    bool writeSettingsFile(const QString& path);

    // The folder the demo keeps its own data in (the update signing key). Default: the
    // application's local data folder.
    void setDataDir(const QString& dir);
    // The update server's signing key, made at first use and kept in the data folder.
    const DemoSigner& signer();
    // The installer the update server offers, and its address (its signature is at the
    // address with ".minisig" added).
    static QByteArray installerBytes();
    QString installerUrl() const;
    // The older installer the "replayed" answer sends in its place.
    static QByteArray olderInstallerBytes();
    // Offers the file at `path` instead of the demo's installer, with the signature file
    // beside it (path + ".minisig", as `minisign -S` writes it) and the minisign public key
    // `publicKeyFile` (a .pub file), which the settings file then names. Both are read at
    // every request, so they may be replaced while the demo runs. False, with the reason in
    // `error`, when the key file is not a minisign public key file.
    bool setInstallerFile(const QString& path, const QString& publicKeyFile, QString* error);
    // The version the update server offers.
    static QString offeredVersion() { return QStringLiteral("1.0.2"); }

    // The four catalogue API keys this server accepts.
    static QStringList apiKeys();
    // The values the native player must send, as written to the settings file.
    static QString playerUserAgent();
    static QString playerRequestedWith();
    QString playerReferer() const;

    // The embed page of a title on a server (404 for an unknown one); `extraBody` is
    // inserted at the end of the page's body.
    DemoReply embed(const QString& server, bool tv, qint64 id, int season, int episode,
                    const QByteArray& extraBody = QByteArray());

    // Media (test streams and clips made with ffmpeg).
    void setMediaDir(const QString& dir);
    void setFfmpegProgram(const QString& program); // empty: act as if ffmpeg were missing
    void prepareMedia();                           // starts making every variant in the background
    DemoMedia& media() { return *m_media; }
    const DemoCatalogue& catalogue() const { return *m_catalogue; }
    QList<LiveChannel> liveChannels() const { return m_channels; }
    // The playlist holds `count` channels (at most maxChannelCount): the hand-made ones
    // first, then made-up ones that cycle over the same streams and groups. Without a call,
    // the hand-made ones alone.
    static constexpr int maxChannelCount = 200000;
    void setChannelCount(int count);

    // The programme guide of the playlist's channels (XMLTV, at /live/guide.xml and gzip at
    // /live/guide.xml.gz, named by the M3U header and the settings file): by default a
    // schedule for each channel (the first guideChannelLimit), made again when it is an hour
    // old; with a count, exactly that many programmes spread over all the channels. Made
    // at the first request into files of a temporary folder and sent from there.
    static constexpr int guideChannelLimit = 5000;
    void setGuideProgrammeCount(qint64 count); // < 0: the schedule
    // The guide's channels (ids as the M3U's tvg-id).
    QList<DemoGuide::Channel> guideChannels() const;

    // The native player's test streams and the header report (demo_test_streams.h).
    DemoTestStreams& testStreams() { return *m_testStreams; }

    // Failure injection, also reachable with POST /control/... requests.
    DemoFailures& failures() { return *m_failures; }

    // Every request received (full URL with query), except /control requests.
    QList<QUrl> requests() const { return m_requests; }
    int requestCount(const QString& pathPrefix) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const QUrl& url);

private:
    // A route's handler: the request and the values captured by the route's pattern.
    template <typename... Captures>
    using Handler = DemoReply (DemoServices::*)(const QHttpServerRequest&, Captures...);

    void _addRoutes();
    template <typename... Captures>
    void _get(const QString& pattern, Handler<Captures...> handler);
    void _serve(const QHttpServerRequest& request, QHttpServerResponder&& responder,
                const std::function<DemoReply()>& answer);

    // route handlers
    DemoReply _catalogueAnswer(const QHttpServerRequest& request);
    DemoReply _image(const QHttpServerRequest& request, const QString& size, const QString& file);
    DemoReply _serviceLogo(const QHttpServerRequest& request);
    DemoReply _appIcon(const QHttpServerRequest& request);
    DemoReply _playlist(const QHttpServerRequest& request);
    DemoReply _playlistM3u(const QHttpServerRequest& request);
    DemoReply _guide(const QHttpServerRequest& request);
    DemoReply _guideGzip(const QHttpServerRequest& request);
    QString _guideFile(bool gzip);
    DemoReply _channelLogo(const QHttpServerRequest& request, const QString& slug);
    DemoReply _liveStream(const QHttpServerRequest& request, const QString& kind, const QString& slug,
                          const QString& file);
    DemoReply _clip(const QHttpServerRequest& request, const QString& file);
    DemoReply _serverList(const QHttpServerRequest& request);
    DemoReply _embedMovie(const QHttpServerRequest& request, const QString& server, qint64 id);
    DemoReply _embedEpisode(const QHttpServerRequest& request, const QString& server, qint64 id, int season,
                            int episode);
    DemoReply _embedByQuery(const QHttpServerRequest& request, const QString& server);
    DemoReply _embedUnknown(const QHttpServerRequest& request, const QString& server);
    DemoReply _watchPage(const QHttpServerRequest& request, const QString& kind, const QString& id);
    DemoReply _typedWatchPage(const QHttpServerRequest& request, const QString& kind, const QString& type,
                              const QString& id);
    DemoReply _drivePreview(const QHttpServerRequest& request, const QString& fileId);
    DemoReply _adScript(const QHttpServerRequest& request);
    DemoReply _adPage(const QHttpServerRequest& request, const QString& name);
    DemoReply _appUpdate(const QHttpServerRequest& request);
    DemoReply _installer(const QHttpServerRequest& request, const QString& file);
    DemoReply _aboutPage(const QHttpServerRequest& request);
    DemoReply _index(const QHttpServerRequest& request);

    // shared parts of the handlers
    DemoReply _watch(const QString& kind, const QString& type, const QString& id);
    std::optional<DemoReply> _mediaNotReady(const QString& variant, const QString& what);
    DemoReply _file(const QHttpServerRequest& request, const QString& path, const QByteArray& mime);
    static QList<QPair<QString, QString>> _streamingServers(const QString& base, QStringList* names);
    QString _embedTemplate(const QString& server, bool tv) const;
    void _buildChannels();

    std::unique_ptr<QHttpServer> m_server;
    std::unique_ptr<DemoFailures> m_failures;       // destroyed before the server: it may hold its requests
    std::unique_ptr<DemoTestStreams> m_testStreams; // the same
    std::unique_ptr<DemoCatalogue> m_catalogue;
    std::unique_ptr<DemoArtwork> m_artwork;
    DemoMedia* m_media = nullptr;
    QString m_dataDir;
    std::unique_ptr<DemoSigner> m_signer;
    QString m_installerFile;      // empty: the demo's own installer
    QString m_installerPublicKey; // the base64 line of the key that signed m_installerFile
    QList<LiveChannel> m_channels;
    bool m_testStreamsListed = true; // the native player's test streams, in a "Test" category
    QByteArray m_playlistText;       // made at the first request (a long playlist takes a while)
    quint16 m_port = 0;
    QList<QUrl> m_requests;
    qint64 m_guideProgrammes = -1;
    std::unique_ptr<QTemporaryDir> m_guideDir; // the guide's files
    qint64 m_guideMadeAt = 0;                  // UTC seconds; 0: not made
};
