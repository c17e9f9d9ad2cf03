#include "platform/host_lookup.h"

#include <QCoro/QCoroSignal>
#include <chrono>
#include <memory>

QCoro::Task<std::optional<QHostInfo>> HostLookup::resolve(QString host, int timeoutMs)
{
    auto lookup = std::make_unique<HostLookup>();
    HostLookup* raw = lookup.get();
    // the answer is always delivered through the event loop, after we start waiting below
    const int id = QHostInfo::lookupHost(host, raw, SLOT(onResult(QHostInfo)));
    // (qCoro of a signal is a task: awaited by name, as every task)
    QCoro::Task<std::optional<QHostInfo>> waiting = qCoro(raw, &HostLookup::finished,
                                                          std::chrono::milliseconds(timeoutMs));
    const std::optional<QHostInfo> answer = co_await waiting;
    if (!answer) {
        QHostInfo::abortHostLookup(id);
        co_return std::nullopt;
    }
    co_return *answer;
}
