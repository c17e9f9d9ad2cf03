#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class DemoArtwork;
class DemoCatalogue;
class DemoMedia;

// Local stand-ins for every outside service the app talks to, served on 127.0.0.1: the
// catalogue web API and image service, the live playlist with its test streams, the
// streaming server list with embed pages, a watch page, a cloud-drive preview and the update
// answer. Failures can be switched on at run time (from code, from the command line of
// veldo-demo-services, or with POST /control/... requests).
class DemoServices : public QObject {
    Q_OBJECT
public:
    enum class StallMode { Off, Silent, HeadersOnly };

    struct LiveChannel {
        QString slug;
        QString name;
        QString group;     // empty: the entry carries no sub-category
        bool dash = false;
        QString variant;   // media variant that feeds the stream
        bool drm = false;
        QString license;   // "kid:key" in hex for protected channels
    };

    explicit DemoServices(QObject* parent = nullptr);
    ~DemoServices() override;

    // Listens on 127.0.0.1:port (0 = any free port); false when the port cannot be bound.
    bool listen(quint16 port = 0);
    quint16 port() const { return _port; }
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    // Writes an INI settings file that points the app at this server; false on write errors.
    bool writeSettingsFile(const QString& path) const;

    // The four catalogue API keys this server accepts.
    static QStringList apiKeys();
    // The values the native player must send, as written to the settings file.
    static QString playerUserAgent();
    static QString playerRequestedWith();
    QString playerReferer() const;

    // Media (test streams and clips made with ffmpeg).
    void setMediaDir(const QString& dir);
    void setFfmpegProgram(const QString& program); // empty: act as if ffmpeg were missing
    void prepareMedia();                           // starts making every variant in the background
    DemoMedia& media() { return *_media; }
    const DemoCatalogue& catalogue() const { return *_catalogue; }
    QList<LiveChannel> liveChannels() const { return _channels; }

    // Failure injection. A path prefix limits a mode to requests whose path starts with it
    // (empty: every request except /control). Status 0 or 200 clears a key's status.
    void setKeyStatus(const QString& apiKey, int status);
    void setDelayMs(int ms, const QString& pathPrefix = QString());
    void setStall(bool on, const QString& pathPrefix = QString());
    void setStallMode(StallMode mode, const QString& pathPrefix = QString());
    void setMalformedJson(bool on); // catalogue answers (under /3/) carry broken JSON
    // Answers every request under pathPrefix with this status and body instead.
    void setRouteOverride(const QString& pathPrefix, int status, const QByteArray& body = QByteArray(),
                          const QByteArray& contentType = "application/json");
    void clearRouteOverrides();
    // Stream requests without the native player's three headers are refused with 403.
    void setRequireStreamHeaders(bool on);
    void resetFailures();
    QJsonObject failureState() const;
    // Requests held open by a stall.
    int stalledCount() const;

    // Every request received (full URL with query), except /control requests.
    QList<QUrl> requests() const { return _requests; }
    int requestCount(const QString& pathPrefix) const;
    void clearRequests() { _requests.clear(); }

signals:
    void requestReceived(const QUrl& url);

private:
    struct Request {
        QString method;
        QString path;
        QUrl url;
        QHash<QString, QString> headers; // lower-case names
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    struct Override {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
    };

    void _handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    Reply _route(const Request& r);
    Reply _control(const Request& r);
    Reply _catalogueReply(const Request& r);
    Reply _image(const QString& size, const QString& file);
    Reply _playlist() const;
    Reply _serverList() const;
    Reply _liveStream(const Request& r, const QStringList& parts);
    Reply _clip(const Request& r, const QString& file);
    Reply _embed(const Request& r, const QStringList& parts);
    Reply _file(const Request& r, const QString& path, const QByteArray& mime);
    static Reply _json(int status, const QJsonObject& body);
    static Reply _text(int status, const QByteArray& body, const QByteArray& contentType);
    static void _send(QHttpServerResponder& responder, const Reply& reply, bool headOnly);
    static QList<QPair<QString, QString>> _streamingServers(const QString& base, QStringList* names);
    QString _embedTemplate(const QString& server, bool tv) const;
    void _buildChannels();

    std::unique_ptr<QHttpServer> _server;
    std::unique_ptr<DemoCatalogue> _catalogue;
    std::unique_ptr<DemoArtwork> _artwork;
    DemoMedia* _media = nullptr;
    QList<LiveChannel> _channels;
    quint16 _port = 0;

    QHash<QString, int> _keyStatus;
    int _delayMs = 0;
    QString _delayPrefix;
    StallMode _stallMode = StallMode::Off;
    QString _stallPrefix;
    bool _malformedJson = false;
    QHash<QString, Override> _overrides;
    bool _requireStreamHeaders = false;
    std::vector<std::shared_ptr<QHttpServerResponder>> _stalled;
    QList<QUrl> _requests;
};
