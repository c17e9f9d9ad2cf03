#pragma once

#include "base/error.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs the event loop until a task ends and hands back its value, or rethrows its
// exception. A task still running after timeoutMs throws std::runtime_error (so a hung
// operation fails the test instead of hanging it).
//
//   const QList<Movie> movies = runTask(service.getTrending());
//   const QString error = failureText(service.getTVDetails(1)); // "" when it succeeded
namespace test_support_detail {

template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = true;
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}

} // namespace test_support_detail

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    auto out = std::make_shared<test_support_detail::Outcome<T>>();
    auto driver = test_support_detail::drive(std::move(task), out);
    if (!out->done) {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(timeoutMs);
        out->loop = &loop;
        loop.exec();
        out->loop = nullptr;
    }
    if (!out->done)
        throw std::runtime_error("the task did not finish in time");
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

// The text form of the error the task ended with (errorText), or an empty text when it
// succeeded.
template <typename T>
QString failureText(QCoro::Task<T> task, int timeoutMs = 20000)
{
    try {
        runTask(std::move(task), timeoutMs);
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QString();
}

// Lets the event loop run for a while (delivers queued signals, finishes background work).
inline void spinEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
