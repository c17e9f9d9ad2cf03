// Prints the memory figures of downloading a 200 MB installer with downloadAndInstall: the
// resident size before, the peak while it downloads, checks and opens it (VmHWM, reset just
// before), the growth between the two, and the time taken. The installer is made up chunk
// by chunk by a loopback server on its own thread, so neither side ever holds it whole; its
// signature is made from a digest computed the same way. The growth should stay a few
// megabytes whatever the installer's size.
#include "bench_util.h"
#include "demo_signer.h"
#include "services/app_update_service.h"
#include "support/task_runner.h"
#include "support/temp_env.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 installerSize = 200ll * 1024 * 1024;
constexpr qint64 chunkSize = 256 * 1024;

// The made-up installer's bytes from `offset`, `size` of them (the same every run).
QByteArray installerChunk(qint64 offset, qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        const quint64 n = quint64(offset + i);
        out[i] = char((n * 2654435761u) >> 13);
    }
    return out;
}

QByteArray installerDigest()
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_512);
    for (qint64 offset = 0; offset < installerSize; offset += chunkSize)
        hash.addData(installerChunk(offset, std::min(chunkSize, installerSize - offset)));
    return hash.result();
}

// Serves /setup.exe (generated as the socket drains) and /setup.exe.minisig.
class StreamingServer : public QTcpServer {
public:
    explicit StreamingServer(QByteArray signature) : m_signature(std::move(signature)) {}

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto sent = std::make_shared<qint64>(-1); // -1: no request yet
        auto feed = [socket, sent] {
            while (*sent >= 0 && *sent < installerSize && socket->bytesToWrite() < 4 * chunkSize) {
                const qint64 n = std::min(chunkSize, installerSize - *sent);
                socket->write(installerChunk(*sent, n));
                *sent += n;
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, sent, feed] {
            const QByteArray head = socket->peek(socket->bytesAvailable());
            if (!head.contains("\r\n\r\n"))
                return;
            socket->readAll();
            const QByteArray path = head.split(' ').value(1);
            if (path == "/setup.exe.minisig") {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_signature.size())
                              + "\r\n\r\n" + m_signature);
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                          + QByteArray::number(installerSize) + "\r\n\r\n");
            *sent = 0;
            feed();
        });
    }

private:
    QByteArray m_signature;
};

qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    TempEnv env;
    const DemoSigner signer(env.path() + "/key");

    // the server on its own thread, as an outside server would be
    QThread serverThread;
    serverThread.start();
    StreamingServer* server = nullptr;
    QSemaphore ready;
    const QByteArray signature = signer.signDigest(installerDigest(), "version=9.9.9");
    auto* holder = new QObject;
    holder->moveToThread(&serverThread);
    QMetaObject::invokeMethod(holder, [&] {
        server = new StreamingServer(signature);
        server->listen(QHostAddress::LocalHost, 0);
        ready.release();
    });
    ready.acquire();
    const QString url = QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server->serverPort());
    env.setSettings({{"update/public_key", signer.publicKeyBase64()}});

    qint64 opened = 0;
    AppUpdateService::setFileOpener([&opened](const QString& path) {
        opened = QFileInfo(path).size();
        return QString();
    });
    qint64 chunks = 0;
    const qint64 before = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const bool installed = runTask(
        AppUpdateService::downloadAndInstall({"9.9.9", url, std::nullopt}, [&chunks](double) { ++chunks; }), 600000);
    const double seconds = timer.elapsed() / 1000.0;
    const qint64 peak = statusKb("VmHWM:");

    std::printf("update download of %lld MB: %s, %lld progress calls, %.2f s (%.0f MB/s)\n", installerSize >> 20,
                installed && opened == installerSize ? "downloaded, verified and opened" : "FAILED", chunks, seconds,
                (installerSize >> 20) / seconds);
    std::printf("resident before: %lld KB, peak while downloading: %lld KB, growth: %lld KB\n", before, peak,
                peak - before);
    bench::figure("update.download_rate", (installerSize >> 20) / seconds, "MB/s");
    bench::figure("update.download_memory_growth", (peak - before) / 1024.0, "MB");

    QMetaObject::invokeMethod(
        holder, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    delete holder;
    return installed ? 0 : 1;
}
