#pragma once

#include <QCoro/QCoroTask>
#include <QHostInfo>
#include <QObject>
#include <optional>

// Resolves a host name through the system's resolver with a time limit.
class HostLookup : public QObject {
    Q_OBJECT
public:
    // The resolver's answer, or no value when the limit passed first (the lookup is then
    // abandoned). Never fails.
    static QCoro::Task<std::optional<QHostInfo>> resolve(QString host, int timeoutMs);

signals:
    void finished(const QHostInfo& info);

private slots:
    // The slot-name form of QHostInfo::lookupHost: the functor form leaks its slot
    // object when a lookup is aborted.
    void onResult(const QHostInfo& info) { emit finished(info); }
};
