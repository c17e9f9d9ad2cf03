/*
 * Turns a reply value into bytes on the client's socket. The static functions fill a DemoReply,
 * withHeader() and the framing field adjust it, and send() writes the status line, the headers, a
 * blank line and the body in that order. A body in memory goes out in one call. A file is pumped
 * in pieces as the socket drains and a Drip body is fed by a timer, so both go on after send() has
 * returned and belong to the socket.
 */
#include "demo_reply.h"

#include <QFile>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QFileInfo>
#include <QTimer>

namespace {

const QByteArray kJson = "application/json;charset=utf-8";

} // namespace

DemoReply DemoReply::json(int status, const QJsonObject& body)
{
    return data(status, QJsonDocument(body).toJson(QJsonDocument::Compact), kJson);
}

DemoReply DemoReply::json(int status, const QJsonArray& body)
{
    return data(status, QJsonDocument(body).toJson(QJsonDocument::Indented), kJson);
}

DemoReply DemoReply::error(int status, const QString& message)
{
    return json(status, QJsonObject{{"error", message}});
}

DemoReply DemoReply::html(int status, const QByteArray& body)
{
    return data(status, body, "text/html; charset=utf-8");
}

DemoReply DemoReply::plain(int status, const QByteArray& body)
{
    return data(status, body, "text/plain");
}

DemoReply DemoReply::data(int status, const QByteArray& body, const QByteArray& contentType)
{
    // The braces fill the fields by position, so a field added or moved in the struct has to be
    // followed here, in empty() and in file().
    return DemoReply{status, contentType, body, {}, Framing::Length, {}};
}

DemoReply DemoReply::empty(int status)
{
    return DemoReply{status, {}, {}, {}, Framing::Length, {}};
}

DemoReply DemoReply::file(int status, const QString& path, const QByteArray& contentType)
{
    DemoReply reply{status, contentType, {}, {}, Framing::Length, {}};
    reply.bodyFile = path;
    return reply;
}

DemoReply& DemoReply::withHeader(const QByteArray& name, const QByteArray& value)
{
    // Appends without looking for the name, so a second call with the same name sends that header
    // twice.
    headers.append({name, value});
    return *this;
}

void DemoReply::send(QHttpServerResponder& responder, bool headOnly) const
{
    QTcpSocket* socket = responder.socket();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    if (!contentType.isEmpty())
        responder.writeHeader("Content-Type", contentType);
    // CutHalf reaches the last two branches and announces the full size, which lets a client
    // notice that the body was cut. The LL in 10LL keeps the product of 10737418240 from
    // overflowing a 32-bit int.
    if (framing == Framing::UntilClose)
        responder.writeHeader("Connection", "close");
    else if (framing == Framing::Drip)
        responder.writeHeader("Content-Length", QByteArray::number(10LL * 1024 * 1024 * 1024));
    else if (!bodyFile.isEmpty())
        responder.writeHeader("Content-Length", QByteArray::number(QFileInfo(bodyFile).size()));
    else
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeHeader("Access-Control-Allow-Origin", "*");
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& h : headers)
        responder.writeHeader(h.first, h.second);
    if (!bodyFile.isEmpty()) {
        _sendFile(socket, headOnly);
        return;
    }
    if (framing == Framing::Drip) {
        socket->write("\r\n");
        if (headOnly || body.isEmpty())
            return;
        // a server that never gets to the end: the timer goes with the connection
        auto* drip = new QTimer(socket);
        // A piece is the first 4096 bytes of the body, padded with x when the body is shorter.
        // Five pieces a second make 20 KiB/s, so 10 GiB would take about six days.
        QObject::connect(drip, &QTimer::timeout, socket, [socket, piece = body.left(4096).leftJustified(4096, 'x')] {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(piece);
        });
        drip->start(200);
        return;
    }
    // Half is rounded down: a body of 1001 bytes is announced as 1001 and sent as 500.
    const QByteArray sent = framing == Framing::CutHalf ? body.left(body.size() / 2) : body;
    if (headOnly || sent.isEmpty())
        socket->write("\r\n"); // the end of the headers, without a body
    else
        responder.writeBody(sent);
    // the end of the connection ends (or cuts) the body; it closes once the bytes are out
    if (framing != Framing::Length && !headOnly)
        socket->disconnectFromHost();
}

void DemoReply::_sendFile(QTcpSocket* socket, bool headOnly) const
{
    socket->write("\r\n");
    auto* file = new QFile(bodyFile, socket); // goes with the connection
    if (headOnly || !file->open(QIODevice::ReadOnly)) {
        delete file;
        return;
    }
    // a cut body: the whole length is announced, half of it sent
    const qint64 limit = framing == Framing::CutHalf ? file->size() / 2 : file->size();
    const bool close = framing != Framing::Length;
    auto pump = [socket, file, limit, close] {
        constexpr qint64 piece = 256 * 1024;
        // keep about a megabyte queued: the file is read as fast as the client takes it
        while (socket->bytesToWrite() < 4 * piece && file->pos() < limit) {
            // The smaller of the two sizes stops the reading exactly at limit: 600 KiB go out as
            // 256, 256 and 88 KiB.
            const QByteArray bytes = file->read(std::min(piece, limit - file->pos()));
            if (bytes.isEmpty())
                break;
            socket->write(bytes);
        }
        if (file->pos() >= limit || file->atEnd()) {
            // deleteLater() waits for the event loop, and a bytesWritten signal in between would
            // run the pump again on a finished file, so the connection goes first.
            QObject::disconnect(socket, &QTcpSocket::bytesWritten, file, nullptr);
            file->deleteLater();
            if (close)
                socket->disconnectFromHost();
        }
    };
    // Connected before the first run, because a small file is finished within that run and must
    // find the connection there to remove it.
    QObject::connect(socket, &QTcpSocket::bytesWritten, file, pump);
    pump();
}
