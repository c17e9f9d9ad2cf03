#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <string>

// Base of every error the application raises. text() is what log lines print and what
// screens show after "Error: ". The call stack at the moment of construction is kept so
// the start-up failure path can print it.
class AppError : public std::exception {
public:
    AppError();
    ~AppError() override = default;
    virtual QString text() const = 0;
    const char* what() const noexcept override;
    // The stack where the error was made, one frame a line (named when first asked for:
    // naming frames costs far more than recording them, and most errors are never traced).
    QString stackTrace() const;

private:
    QList<void*> m_frames;
    mutable std::string m_what;
};

// The general error: its text form is "Exception: " followed by the message.
class Exception : public AppError {
public:
    explicit Exception(QString message) : m_message(std::move(message)) {}
    QString message() const { return m_message; }
    QString text() const override { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

// An HTTP answer with a status the caller cannot use; the status is kept as a value and
// the text is the caller's.
class HttpStatusError : public Exception {
public:
    HttpStatusError(int status, QString message) : Exception(std::move(message)), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

// A request that never got an HTTP answer (refused, reset, DNS, TLS, stalled).
class NetworkError : public AppError {
public:
    explicit NetworkError(QString message) : m_message(std::move(message)) {}
    QString text() const override { return QStringLiteral("ClientException: ") + m_message; }

private:
    QString m_message;
};

// Data that is not in the expected form (bad JSON, wrong types, missing fields).
class FormatError : public AppError {
public:
    explicit FormatError(QString message) : m_message(std::move(message)) {}
    QString message() const { return m_message; }
    QString text() const override { return QStringLiteral("FormatException: ") + m_message; }

private:
    QString m_message;
};

// An operation that did not finish within its time limit.
class TimeoutError : public AppError {
public:
    explicit TimeoutError(int milliseconds);
    QString text() const override { return m_text; }

private:
    QString m_text;
};

// Text form of any caught exception: AppError::text(), else what().
QString errorText(const std::exception& e);
// The stack trace kept by an AppError, or the current stack for other exceptions.
QString errorStackTrace(const std::exception& e);
QString currentStackTrace();
