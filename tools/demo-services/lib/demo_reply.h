#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class QHttpServerResponder;

// One answer of the demo services. Besides its own headers every answer carries its
// Content-Length (unless its framing says otherwise), "Access-Control-Allow-Origin: *" and
// "Cache-Control: no-store".
struct DemoReply {
    // How the body is delimited.
    enum class Framing {
        Length,     // Content-Length, then the whole body
        UntilClose, // no length: the body, then the connection closes
        CutHalf,    // the whole length is announced, half the body is sent, then the connection closes
        Drip,       // 10 GiB announced, then 4 KiB every 0.2 s (the body's bytes, repeated) until the client goes
    };

    int status = 200;
    QByteArray contentType; // empty: no Content-Type header
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    Framing framing = Framing::Length;
    // Not empty: the body is this file's content, read and sent piece by piece as the
    // client takes it (a file of gigabytes never stands whole in memory); `body` is unused.
    QString bodyFile;

    static DemoReply json(int status, const QJsonObject& body); // compact
    static DemoReply json(int status, const QJsonArray& body);  // indented, for people to read too
    static DemoReply error(int status, const QString& message); // {"error": message}
    static DemoReply html(int status, const QByteArray& body);
    static DemoReply plain(int status, const QByteArray& body); // text/plain
    static DemoReply data(int status, const QByteArray& body, const QByteArray& contentType);
    static DemoReply empty(int status); // no type, no body
    static DemoReply file(int status, const QString& path, const QByteArray& contentType);

    DemoReply& withHeader(const QByteArray& name, const QByteArray& value);

    // Writes the whole answer, without its body for a HEAD request. Nothing is written to a
    // client that has gone.
    void send(QHttpServerResponder& responder, bool headOnly) const;

private:
    void _sendFile(class QTcpSocket* socket, bool headOnly) const;
};
