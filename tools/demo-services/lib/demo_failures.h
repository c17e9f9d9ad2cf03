#pragma once

#include "demo_reply.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QHttpServerRequest;
class QHttpServerResponder;

// The failures the demo services can be told to show: refused catalogue keys, slow or
// stalled answers, broken catalogue JSON, whole routes answered with another status, live
// streams refused without the native player's headers, and the update server's answers. They are switched from code,
// from the command line of veldo-demo-services, or with POST /control/... requests.
//
// A path prefix limits a mode to requests whose path starts with it (empty: every request;
// /control requests are never delayed or stalled).
class DemoFailures : public QObject {
    Q_OBJECT
public:
    enum class StallMode { Off, Silent, HeadersOnly };
    // What the update server answers (api/app-update and its installer).
    enum class UpdateMode {
        Newer,           // a newer version with a signed installer
        UpToDate,        // the version the app already has
        NotSuccessful,   // "ok": false with a message
        DataOnly,        // the answer's fields only inside "data", without flags
        BadUrl,          // a newer version whose download address is not http(s)
        NotFound,        // 404
        Slow,            // the newer version, answered after slowUpdateMs (past the app's 20 s)
        NotJson,         // a 200 whose body is an HTML page
        BadSignature,    // the installer's signature was made for other bytes
        Tampered,        // the installer's bytes were changed after it was signed
        Replayed,        // an older installer, signed as what it is (version 1.0.1), offered as the newer one
        NoLength,        // the installer comes without a Content-Length (the connection's end ends it)
        CutDownload,     // the connection is cut half-way through the installer
        EndlessDownload, // the installer promises 10 GiB and drips 4 KiB every 0.2 s
    };
    static constexpr int slowUpdateMs = 25000;
    // The names used on the command line and by /control/update?mode=NAME.
    static QString updateModeName(UpdateMode mode);
    static std::optional<UpdateMode> updateModeFromName(const QString& name);
    static QStringList updateModeNames();

    // apiKeys: the keys "/control/key-status?all=1" applies to.
    explicit DemoFailures(const QStringList& apiKeys, QObject* parent = nullptr);
    ~DemoFailures() override;

    // Catalogue requests made with apiKey are answered with this status (401, 429, or any
    // other as an internal error). 0 or 200 clears it.
    void setKeyStatus(const QString& apiKey, int status);
    int keyStatus(const QString& apiKey) const; // 0: none

    void setDelayMs(int ms, const QString& pathPrefix = QString());
    void setStall(bool on, const QString& pathPrefix = QString()); // on: a silent stall
    void setStallMode(StallMode mode, const QString& pathPrefix = QString());

    // Successful catalogue answers carry broken JSON.
    void setMalformedJson(bool on);
    // Cuts the body of a 200 answer short, with stray text after it, while malformed JSON is on.
    void applyMalformedJson(DemoReply& reply) const;

    // Every request under pathPrefix is answered with this status and body instead.
    void setRouteOverride(const QString& pathPrefix, int status, const QByteArray& body = QByteArray(),
                          const QByteArray& contentType = "application/json");
    void clearRouteOverride(const QString& pathPrefix);
    void clearRouteOverrides();
    // The answer of the longest override prefix the path starts with.
    std::optional<DemoReply> routeOverride(const QString& path) const;

    // Live stream requests without the native player's three headers are refused with 403.
    void setRequireStreamHeaders(bool on);
    bool requireStreamHeaders() const { return m_requireStreamHeaders; }

    void setUpdateMode(UpdateMode mode) { m_updateMode = mode; }
    UpdateMode updateMode() const { return m_updateMode; }

    // Everything off.
    void reset();
    QJsonObject state() const;
    // Requests held open by a stall whose client is still connected.
    int stalledCount() const;

    // Sends the reply now, later (delay, or a slow update answer), or never (stall), as the
    // modes say for this path.
    void deliver(QHttpServerResponder&& responder, const QString& path, const DemoReply& reply, bool headOnly);

    // Handles POST /control/<what> (and GET /control/state) and answers with the state.
    DemoReply control(const QString& what, const QHttpServerRequest& request);

private:
    struct Override {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
    };

    void _hold(QHttpServerResponder&& responder, const DemoReply& reply);

    QStringList m_apiKeys;
    QHash<QString, int> m_keyStatus;
    int m_delayMs = 0;
    QString m_delayPrefix;
    StallMode m_stallMode = StallMode::Off;
    QString m_stallPrefix;
    bool m_malformedJson = false;
    QHash<QString, Override> m_overrides;
    bool m_requireStreamHeaders = false;
    UpdateMode m_updateMode = UpdateMode::Newer;
    std::vector<std::shared_ptr<QHttpServerResponder>> m_stalled;
};
