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
// stalled answers, broken catalogue JSON, whole routes answered with another status, and
// live streams refused without the native player's headers. They are switched from code,
// from the command line of veldo-demo-services, or with POST /control/... requests.
//
// A path prefix limits a mode to requests whose path starts with it (empty: every request;
// /control requests are never delayed or stalled).
class DemoFailures : public QObject {
    Q_OBJECT
public:
    enum class StallMode { Off, Silent, HeadersOnly };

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

    // Everything off.
    void reset();
    QJsonObject state() const;
    // Requests held open by a stall whose client is still connected.
    int stalledCount() const;

    // Sends the reply now, later (delay), or never (stall), as the modes say for this path.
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
    std::vector<std::shared_ptr<QHttpServerResponder>> m_stalled;
};
