// AppUpdateService: version comparison, reading the server's answer (truth test, address
// choice, merge, outcomes with their log lines), the request as the server sees it, the
// answer's charset and readable form, the time limit; the installer download with its
// progress, failures, private folder, leftover removal and the signature check that
// decides whether the file is opened (signatures made with the `minisign` tool), the .minisig
// reader, the floor rate of a download that crawls, and cancelling one.
#include "platform/app_version.h"
#include "platform/signature_check.h"
#include "services/app_update_service.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Forwards to underscore-named static functions of the service, so that one step at a time
// (version parts, truth test, address choice, merge, parse) can be checked on plain values, with
// no request sent and no event loop running.
class AppUpdateServiceTestAccess {
public:
    using S = AppUpdateService;
    static QJsonObject flatten(const QJsonObject& m) { return S::_flattenResponseMap(m); }
    static bool truthy(const QJsonValue& v) { return S::_jsonTruthyOk(v); }
    static bool allowed(const QString& t) { return S::_isAllowedDownloadUrl(t); }
    static std::optional<QString> downloadUrl(const QJsonObject& m) { return S::_downloadUrlFromJson(m); }
    static std::optional<AppUpdateInfo> parse(const QJsonObject& m, const QString& local)
    {
        return S::_parseUpdate(m, local);
    }
    static QStringList parts(const QString& v) { return S::_semverNumericParts(v); }
    static QString installerName(const QUrl& u) { return S::_localInstallerPath(u); }
    // Returns a reference to limits all calls share, so a test can shorten one by assignment. The
    // new value holds for every later call in the process, which is why init() and cleanup() both
    // assign the defaults again.
    static AppUpdateService::Limits& limits() { return S::_limits(); }
};
using Access = AppUpdateServiceTestAccess;

namespace {

// JSON written with single quotes (which it never holds otherwise), for readable test rows.
QByteArray json(const char* singleQuoted)
{
    return QByteArray(singleQuoted).replace('\'', '"');
}

// A row that does not parse ends the whole test program, because a typing mistake in a row would
// otherwise look like an answer of the service. A root that parses but is a list gives an empty
// object.
QJsonObject object(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument d = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json.constData());
    return d.object();
}

// Signs like the publisher does, with the `minisign` tool and a key made for the run
// (without a password).
class Publisher {
public:
    // Makes the key pair in this object's own temporary folder, so each Publisher has a different
    // key and the files vanish with it. download() relies on that to get a signature by a foreign
    // key.
    Publisher()
    {
        // -G generates a key pair and -W leaves out the password, so later signing runs do not
        // stop to ask for one.
        run({"-G", "-W", "-p", path("key.pub"), "-s", path("key.sec")});
        QFile pub(path("key.pub"));
        if (!pub.open(QIODevice::ReadOnly))
            qFatal("minisign wrote no public key");
        // The .pub file holds a comment line and then the base64 key, hence index 1. value() gives
        // an empty array instead of failing when that line is absent.
        m_publicKey = QString::fromLatin1(pub.readAll().split('\n').value(1).trimmed());
    }
    // The base64 line of the .pub file.
    QString publicKey() const { return m_publicKey; }
    // The .minisig file minisign writes for `bytes` with that trusted comment (prehashed,
    // or of minisign's legacy kind).
    QByteArray sign(const QByteArray& bytes, const QByteArray& trustedComment = "version=1.0.2",
                    bool legacy = false) const
    {
        // Each call writes over the same "file", so calls must follow one another; only the
        // returned bytes outlive the next call.
        QFile file(path("file"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the file to sign");
        // The bytes must be flushed to the disk before another process reads them; an open QFile
        // may still hold some in its buffer.
        file.close();
        // With the previous signature gone, what is read back below can only be the one made by
        // this call.
        QFile::remove(path("file.minisig"));
        // The arguments go to the tool without a shell, so tabs and spaces inside the trusted
        // comment stay part of a single argument.
        QStringList args{"-S", "-s", path("key.sec"), "-m", path("file"), "-t", QString::fromUtf8(trustedComment)};
        if (legacy)
            args << "-l";
        run(args);
        QFile sig(path("file.minisig"));
        if (!sig.open(QIODevice::ReadOnly))
            qFatal("minisign wrote no signature");
        return sig.readAll();
    }

private:
    QTemporaryDir m_dir;
    QString m_publicKey;
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    static void run(const QStringList& args)
    {
        // Blocks until the tool has ended. A tool that cannot start, runs past the default wait of
        // 30 s, crashes or exits with another code than 0 ends the test program, since no
        // signature test means anything without it.
        QProcess p;
        p.start(QStringLiteral("minisign"), args);
        // Closing its input lets the tool see the end of input at once, should it try to read a
        // password, instead of hanging until the wait runs out.
        p.closeWriteChannel();
        if (!p.waitForFinished() || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qFatal("minisign %s failed (is minisign installed? scripts/packages.txt names it): %s",
                   qPrintable(args.join(' ')), p.readAllStandardError().constData());
    }
};

// The lines of a .minisig text, one of them replaced.
QByteArray withLine(const QByteArray& minisig, int line, const QByteArray& text)
{
    // Lines count from 0: untrusted comment, signature, trusted comment, global signature. The
    // line end after the fourth makes split() yield a fifth, empty piece, so join() puts that last
    // line end back. The index must exist, as operator[] does not extend the list.
    QList<QByteArray> lines = minisig.split('\n');
    lines[line] = text;
    return lines.join('\n');
}

// A loopback server that promises a huge installer and sends it in small pieces, slowly:
// `bytes` every `intervalMs` until the client goes.
class DripServer : public QTcpServer {
public:
    DripServer(int bytes, int intervalMs) : m_bytes(bytes), m_intervalMs(intervalMs)
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; url() reads
        // the chosen one back through serverPort().
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    int connections() const { return m_connections; }
    // Counts the bytes handed to the socket for sending, over all connections, not those the
    // client has received.
    qint64 sent() const { return m_sent; }

protected:
    void incomingConnection(qintptr handle) override
    {
        // Overriding this function bypasses the server's queue of pending connections, so the
        // socket has to be made here from the handle. As a child of the server it is closed and
        // deleted with it when a test ends.
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        ++m_connections;
        // The timer is a child of the socket, so the dripping ends when the socket is deleted
        // after the client has gone.
        auto* timer = new QTimer(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            // The timer can still fire between the client's leaving and the deferred deletion of
            // the socket; nothing may be written or counted then.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write(QByteArray(m_bytes, 'x'));
            m_sent += m_bytes;
        });
        connect(socket, &QTcpSocket::readyRead, socket, [socket, timer, this] {
            // peek() leaves the bytes in the buffer, so a request head that arrives in two pieces
            // is still found whole on the second call. An active timer means the answer has begun,
            // and a second status line would end up inside the body.
            if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n") || timer->isActive())
                return;
            // Takes the request out of the buffer, so its blank line is not found again when more
            // bytes come in.
            socket->readAll();
            // ten gigabytes promised
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 10737418240\r\n\r\n");
            // The first piece follows one interval after the head. With 4096 bytes every 200 ms
            // the client gets five pieces, or 20480 bytes, a second and would need days for the
            // promised length.
            timer->start(m_intervalMs);
        });
    }

private:
    int m_bytes;
    int m_intervalMs;
    int m_connections = 0;
    qint64 m_sent = 0;
};

// A loopback server whose answers carry no length: the end of the connection ends the body.
class NoLengthServer : public QTcpServer {
public:
    // Maps each request path to the body served for it. The map is filled before the server
    // listens and not changed afterwards.
    explicit NoLengthServer(QMap<QString, QByteArray> bodies) : m_bodies(std::move(bodies))
    {
        // As in DripServer, the system picks the port and url() builds the address from it.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        // The socket is owned by the server and also deletes itself once disconnected, whichever
        // comes first.
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Looks without consuming, so an incomplete request head stays in the buffer until the
            // rest has arrived.
            const QByteArray head = socket->peek(socket->bytesAvailable());
            if (!head.contains("\r\n\r\n"))
                return;
            socket->readAll();
            // The second word of the request line is the path: "GET /setup.exe HTTP/1.1" gives
            // "/setup.exe". A query would be part of the key looked up.
            const QString path = QString::fromLatin1(head.split(' ').value(1));
            if (!m_bodies.contains(path)) {
                // This answer does carry a length, 0, so the client knows it is complete although
                // the connection stays open.
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            // Without Content-Length or chunked encoding, HTTP/1.1 lets the end of the connection
            // mark the end of the body, so the client cannot work out a fraction while it reads.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
            socket->write(m_bodies.value(path));
            // The socket first sends what is still waiting to be written and then closes, so the
            // body arrives whole before its end is signalled.
            socket->disconnectFromHost();
        });
    }

private:
    QMap<QString, QByteArray> m_bodies;
};

// Gives repeatable bytes without a stored file: the same size and seed always yield the same
// content, so a test can make them again for comparison. The seed is multiplied by an odd number,
// which keeps the starting values of different seeds apart.
QByteArray installerBytes(int size, char seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        // Unsigned 32-bit arithmetic wraps around by definition, so the sequence is the same on
        // every platform. The top 8 bits become the byte: with seed 0, x starts at 1, becomes
        // 1015568748, and the first byte is 60.
        x = x * 1664525u + 1013904223u;
        out[i] = char(x >> 24);
    }
    return out;
}

// The folders downloads made in the temporary folder.
QStringList downloadFolders()
{
    // Reads the temporary path anew at each call and gives bare folder names, so callers must put
    // the path in front. Folders a test makes itself under this name pattern count too, while the
    // publisher's and TempEnv's folders do not match.
    return QDir(QDir::tempPath()).entryList({"veldo-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// One key pair and one temporary folder serve the whole run; the settings, the server, the opener
// and the limits are set up anew for each row. A test usually routes answers on the server, runs
// the service's task to its end with runTask, and then compares the log lines, the opener's record
// and the folders left on disk.
class TestAppUpdate : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    // The TMPDIR value found at the start, kept so that cleanupTestCase() can put it back.
    QByteArray m_savedTmp;
    // Shared by all tests, because making a key starts an external process. Its public key goes
    // into the settings in init().
    std::unique_ptr<Publisher> m_publisher;
    // Declared, made and used in this order: the settings in m_env name the address of m_server,
    // and cleanup() takes them down the other way round.
    std::unique_ptr<TempEnv> m_env;
    std::unique_ptr<FixtureServer> m_server;
    // what the opener was handed: the path and the file's bytes at that moment
    QStringList m_opened;
    QByteArray m_openedBytes;
    // What the opener reports back: empty stands for a file that was opened, other text is the
    // reason it was not.
    QString m_openerAnswer;

    // Offers the file as version 1.0.2, the version Publisher::sign() names by default; the two
    // must agree for the check to pass. The callback keeps the bare pointer, so the list must
    // outlive the task.
    QCoro::Task<bool> download(const QString& url, QList<double>* progress)
    {
        AppUpdateInfo info{QStringLiteral("1.0.2"), url, std::nullopt};
        return AppUpdateService::downloadAndInstall(info, [progress](double p) { progress->append(p); });
    }

private slots:
    void initTestCase()
    {
        // downloads land in a temporary folder of this test
        m_temp = std::make_unique<QTemporaryDir>();
        // The folder above was made before the variable changes, so it lies in the system's usual
        // place, while each temporary folder made from here on lies inside it.
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
        // Confirms that Qt follows the variable. Otherwise init() would delete matching folders in
        // the real temporary folder, and the folder counts would include those of other programs.
        QCOMPARE(QDir::tempPath(), m_temp->path());
        // Made after TMPDIR is set, so the key files lie in this run's folder as well.
        m_publisher = std::make_unique<Publisher>();
    }
    void cleanupTestCase() { qputenv("TMPDIR", m_savedTmp); }
    void init()
    {
        // Comes first, because the settings written below must land in this test's own settings
        // file. Qt Test calls init() before every row, so no row sees what another one stored.
        m_env = std::make_unique<TempEnv>();
        m_server = std::make_unique<FixtureServer>();
        // The three values the service needs for a check and an install. The fixture server's port
        // differs from one server to the next, so its address has to be written each time.
        m_env->setSettings({{"update/server_base", m_server->baseUrl()},
                            {"update/store_app_id", "27"},
                            {"update/public_key", m_publisher->publicKey()}});
        m_opened.clear();
        m_openedBytes.clear();
        m_openerAnswer.clear();
        // Stands in for launching the installer. It reads the file at the moment of opening, so a
        // test can compare exactly what would have been run, even if the file is changed or
        // removed later.
        AppUpdateService::setFileOpener([this](const QString& path) {
            m_opened << path;
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            m_openedBytes = f.readAll();
            return m_openerAnswer;
        });
        // The limits are static and outlive a test, including one that failed before its end, so
        // each row starts from the defaults.
        Access::limits() = {};
        // Installers kept by earlier rows stay on the disk on purpose; without this removal, the
        // folder counts and keptInstaller() would depend on the order of the tests.
        for (const QString& folder : downloadFolders())
            QDir(QDir(QDir::tempPath()).filePath(folder)).removeRecursively();
    }
    void cleanup()
    {
        // The opener captures this object and must not stay registered once the test has ended.
        AppUpdateService::setFileOpener({});
        Access::limits() = {};
        // The server goes before the environment, the reverse of the order in which init() made
        // them.
        m_server.reset();
        m_env.reset();
    }

    // ---- versions -------------------------------------------------------------------------

    void compareSemver_data()
    {
        // expected is the sign of a compared with b: 1 for newer, 0 for equal, -1 for older.
        // partsOfA lists the parts read from a alone, as text without leading zeros.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("partsOfA");
        using P = QStringList;
        // The parts are 1, 0, 2 against 1, 0, 1, 1. The third place decides, so the extra build
        // number of b does not matter.
        QTest::newRow("newer third part") << "1.0.2"
                                          << "1.0.1+1" << 1 << P{"1", "0", "2"};
        // The build number is a fourth part. A version without one counts as having 0 there: 1, 0,
        // 1, 0 against 1, 0, 1, 1 gives -1, so an installed build is not replaced by the same
        // version without its build number.
        QTest::newRow("build number makes local larger") << "1.0.1"
                                                         << "1.0.1+1" << -1 << P{"1", "0", "1"};
        QTest::newRow("newer build number") << "1.0.1+2"
                                            << "1.0.1+1" << 1 << P{"1", "0", "1", "2"};
        // The leading letter and everything from the hyphen on are dropped, so a pre-release
        // equals its release.
        QTest::newRow("letter and suffix ignored") << "V1.0.2-beta"
                                                   << "1.0.2" << 0 << P{"1", "0", "2"};
        QTest::newRow("lower-case v, spaces") << "  v 1.0.2 "
                                              << "1.0.1+1" << 1 << P{"1", "0", "2"};
        QTest::newRow("non-number part is 0") << "1.x.3"
                                              << "1.0.3" << 0 << P{"1", "0", "3"};
        // Missing parts count as 0 in the comparison, yet they are not added to the parts list,
        // which stays at two entries.
        QTest::newRow("trailing zeros") << "1.2"
                                        << "1.2.0.0" << 0 << P{"1", "2"};
        // Compared as text, "10" would come before "9".
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << 1 << P{"1", "10"};
        QTest::newRow("single number") << "2"
                                       << "1.9.9" << 1 << P{"2"};
        // The list of parts is never empty in these rows: no text at all still gives the single
        // part 0.
        QTest::newRow("empty is 0") << ""
                                    << "0.0" << 0 << P{"0"};
        QTest::newRow("only a suffix") << "-rc1"
                                       << "0" << 0 << P{"0"};
        // An empty piece between two dots keeps its place as 0; dropping it would make this
        // version 1.2.
        QTest::newRow("empty pieces") << "1..2"
                                      << "1.0.2" << 0 << P{"1", "0", "2"};
        QTest::newRow("older first part") << "0.9.9+99"
                                          << "1.0.1+1" << -1 << P{"0", "9", "9", "99"};
        // parts of any length compare exactly
        QTest::newRow("twenty digits beat 1.0.1+1") << "99999999999999999999.0.0"
                                                    << "1.0.1+1" << 1 << P{"99999999999999999999", "0", "0"};
        // The first place is equal and the second is a twenty-digit number against 0. A conversion
        // to 64 bits would fail here and could turn the larger version into 0.
        QTest::newRow("past 64 bits in a later part") << "1.99999999999999999999"
                                                      << "1.0" << 1 << P{"1", "99999999999999999999"};
        // The two second parts are 2^64 + 1 and 2^64. Neither fits in 64 bits and a double cannot
        // tell them apart, so only a digit-by-digit comparison gives 1.
        QTest::newRow("huge parts, last digit decides")
            << "1.18446744073709551617"
            << "1.18446744073709551616" << 1 << P{"1", "18446744073709551617"};
        QTest::newRow("same huge parts") << "123456789012345678901234567890.1"
                                         << "123456789012345678901234567890.1" << 0
                                         << P{"123456789012345678901234567890", "1"};
        // "0002" is stored as "2", so the two sides are equal in value and in text.
        QTest::newRow("leading zeros do not count") << "1.0002"
                                                    << "1.2" << 0 << P{"1", "2"};
        // "00010" becomes "10" before the comparison. Zeros left in place would falsify any
        // comparison that goes by the number of digits.
        QTest::newRow("longer with zeros is not larger") << "00010.1"
                                                         << "9.1" << 1 << P{"10", "1"};
        QTest::newRow("all zeros") << "000.00"
                                   << "0" << 0 << P{"0", "0"};
        // The whole part "5a" becomes 0, not 5; a number at its beginning is not picked out.
        QTest::newRow("letters in a part: no number") << "1.5a"
                                                      << "1.0" << 0 << P{"1", "0"};
        // U+0663 is an Arabic-Indic digit three. Unicode calls it a digit, but only 0 to 9 count
        // here, so the part becomes 0.
        QTest::newRow("other digits are no number") << QString::fromUtf8("1.\u0663") << "1.0" << 0 << P{"1", "0"};
    }
    void compareSemver()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QFETCH(QStringList, partsOfA);
        QCOMPARE(Access::parts(a), partsOfA);
        QCOMPARE(AppUpdateService::compareSemver(a, b), expected);
        // Swapping the sides must flip the sign, which checks each row in both directions; 0 stays
        // 0.
        QCOMPARE(AppUpdateService::compareSemver(b, a), -expected);
    }

    void localVersion()
    {
        // Pins the number on which the expected log lines and the 1.0.2 offers in this class are
        // built. A new app version means revising those rows too.
        QCOMPARE(AppUpdateService::localVersion(), QStringLiteral("1.0.1+1"));
        QCOMPARE(QString::fromLatin1(kAppVersion), AppUpdateService::localVersion());
    }

    // ---- reading the answer ---------------------------------------------------------------

    void jsonTruthyOk_data()
    {
        // True are the boolean, the number 1 and the words true, yes and 1, in any case and with
        // spaces around them. Everything else is false, including other numbers and non-empty
        // containers.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("truthy");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("1.0") << QJsonValue(1.0) << true;
        QTest::newRow("'true'") << QJsonValue("true") << true;
        QTest::newRow("' YES ' (spaces, any case)") << QJsonValue(" YES ") << true;
        QTest::newRow("'1'") << QJsonValue("1") << true;
        QTest::newRow("'TRUE'") << QJsonValue("TRUE") << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("2") << QJsonValue(2) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        // Undefined is what QJsonObject::value() gives for a key that is not there, so a missing
        // flag needs no separate case.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("'no'") << QJsonValue("no") << false;
        QTest::newRow("'yes please'") << QJsonValue("yes please") << false;
        QTest::newRow("''") << QJsonValue("") << false;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"ok", true}}) << false;
        QTest::newRow("list") << QJsonValue(QJsonArray{true}) << false;
    }
    void jsonTruthyOk()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, truthy);
        QCOMPARE(Access::truthy(value), truthy);
    }

    void isAllowedDownloadUrl_data()
    {
        // An address passes when, once trimmed, it is a valid absolute http or https URL with a
        // host. Both this test and the choice of the download address rest on that rule.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://dl.example.com/setup.exe" << true;
        QTest::newRow("http with port") << "http://127.0.0.1:8080/a" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://dl.example.com/a" << true;
        QTest::newRow("spaces around") << "  https://dl.example.com/a \n" << true;
        QTest::newRow("ftp") << "ftp://dl.example.com/setup.exe" << false;
        QTest::newRow("file") << "file:///tmp/setup.exe" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative path") << "/downloads/setup.exe" << false;
        QTest::newRow("no scheme") << "dl.example.com/setup.exe" << false;
        // Three slashes leave the host empty, and "/setup.exe" is then the path; a correct scheme
        // alone is not enough.
        QTest::newRow("no host") << "https:///setup.exe" << false;
        QTest::newRow("scheme only") << "https://" << false;
        QTest::newRow("empty") << "" << false;
        // A space inside the host makes the whole URL invalid, unlike the spaces around it in the
        // row above that is accepted.
        QTest::newRow("not a URI") << "http://exa mple.com/a" << false;
    }
    void isAllowedDownloadUrl()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowed);
        QCOMPARE(Access::allowed(text), allowed);
    }

    void downloadUrlFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // empty: none
        // A value that cannot be used does not end the search: the relative address under the
        // first key is passed over and the next key with a good one is taken.
        QTest::newRow("relative download_url, https url")
            << json("{'download_url':'/setup.exe','url':'https://h/a.exe'}") << "https://h/a.exe";
        // exe_url is last in the text and still chosen, so the service's own ranking decides and
        // not the order in which the server wrote the keys.
        QTest::newRow("key order wins") << json(
            "{'url':'https://h/url','msix_url':'https://h/msix','exe_url':'https://h/exe'}")
                                        << "https://h/exe";
        // Blank, ftp, no host, a number and null are passed over one after another, and the sixth
        // key is reached. Its value has spaces around it, and the result comes back trimmed.
        QTest::newRow("every bad value is skipped") << json(
            "{'download_url':' ','apk_url':'ftp://h/a','exe_url':'https://','installer_url':7,'msix_url':null,'url':' "
            "http://h/u '}") << "http://h/u";
        QTest::newRow("only ftp") << json("{'download_url':'ftp://h/a.exe'}") << "";
        QTest::newRow("none") << json("{'version':'1.0.2'}") << "";
    }
    void downloadUrlFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // No address at all is turned into an empty text here, so one column can express both
        // outcomes.
        QCOMPARE(Access::downloadUrl(object(json)).value_or(QString()), expected);
    }

    void flattenResponseMap()
    {
        // version and ok stand on both levels with different values, download_url only inside
        // "data"; this covers a clash and an addition in one object.
        const QJsonObject merged = Access::flatten(object(
            json("{'ok':true,'version':'2.0','data':{'version':'1.5','download_url':'https://h/a','ok':false}}")));
        QCOMPARE(merged.value("version").toString(), QStringLiteral("2.0")); // the top level wins
        QCOMPARE(merged.value("ok").toBool(), true);
        QCOMPARE(merged.value("download_url").toString(), QStringLiteral("https://h/a")); // only inside "data"
        QVERIFY(merged.value("data").isObject());                                         // still there
        // The four keys are ok, version, data and download_url. Clashing keys are merged into one.
        QCOMPARE(merged.size(), 4);
        // "data" that is not an object adds nothing
        QCOMPARE(Access::flatten(object(json("{'data':[{'version':'9'}],'ok':1}"))),
                 object(json("{'data':[{'version':'9'}],'ok':1}")));
    }

    void parseUpdate_data()
    {
        // An empty version stands for no result; the columns for the address and the notes are
        // then not looked at. log lists each line written, in order, so it also shows how far the
        // parsing got.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("version"); // empty: no result
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QString>("notes"); // "-": absent
        QTest::addColumn<QStringList>("log");

        // This line is logged once success and a version are established, and before the address
        // is looked at. Rows without it stopped earlier.
        const QString compare = "[AppUpdate] Comparing Server Version: %1 with Local Version: 1.0.1+1";
        QTest::newRow("newer, with notes")
            << json("{'ok':true,'version':' 1.0.2 ','download_url':'https://h/s.exe','release_notes':'  Faster.\\n'}")
            << "1.0.2"
            << "https://h/s.exe"
            << "Faster." << QStringList{compare.arg("1.0.2")};
        // 1.0.1 is compared with 1.0.1+1 and is the older one by its missing build number, which
        // counts as up to date.
        QTest::newRow("same version: up to date")
            << json("{'ok':true,'version':'1.0.1','download_url':'https://h/s.exe'}") << ""
            << ""
            << "-" << QStringList{compare.arg("1.0.1"), "[AppUpdate] up to date (server=1.0.1 local=1.0.1+1)"};
        // Version 9 would be far newer, but the flags are judged first, so no comparison is
        // logged. The message of the server ends the log line.
        QTest::newRow("not successful, with message")
            << json("{'ok':false,'success':'no','message':'maintenance','version':'9'}") << ""
            << ""
            << "-" << QStringList{"[AppUpdate] not successful (ok=false success=no): maintenance"};
        // Without any flag, an answer counts as success only if it has a version and a usable
        // address. The ftp address is not usable, so this ends as not successful, while the next
        // row with ok set gets as far as the comparison.
        QTest::newRow("no flags, newer version, only ftp: not successful")
            << json("{'version':'1.0.2','download_url':'ftp://h/s.exe'}") << ""
            << ""
            << "-" << QStringList{"[AppUpdate] not successful (ok=null success=null): null"};
        QTest::newRow("ok, newer version, only ftp")
            << json("{'ok':true,'version':'1.0.2','download_url':'ftp://h/s.exe'}") << ""
            << ""
            << "-" << QStringList{compare.arg("1.0.2"), "[AppUpdate] no valid http(s) download URL in JSON"};
        QTest::newRow("no flags, version and address: success")
            << json("{'version':'1.0.2','url':'https://h/s.exe'}") << "1.0.2"
            << "https://h/s.exe"
            << "-" << QStringList{compare.arg("1.0.2")};
        // The truth test trims the flag and ignores its case, so this is a success. The version
        // comes from latest_version, and the missing address ends it after the comparison.
        QTest::newRow("ok as ' YES '") << json("{'ok':' YES ','latest_version':'1.1'}") << ""
                                       << ""
                                       << "-"
                                       << QStringList{compare.arg("1.1"),
                                                      "[AppUpdate] no valid http(s) download URL in JSON"};
        QTest::newRow("ok as 2 is not success")
            << json("{'ok':2,'version':'1.1'}") << ""
            << ""
            << "-" << QStringList{"[AppUpdate] not successful (ok=2 success=null): null"};
        // The number 1 under success is enough without ok. The missing version then stops the
        // parsing before any comparison.
        QTest::newRow("missing version") << json("{'success':1,'download_url':'https://h/s.exe'}") << ""
                                         << ""
                                         << "-" << QStringList{"[AppUpdate] missing version in JSON"};
        // A null version counts as absent, so latest_version is read in its place.
        QTest::newRow("null version: latest_version")
            << json("{'ok':true,'version':null,'latest_version':'1.2','exe_url':'https://h/e.exe'}") << "1.2"
            << "https://h/e.exe"
            << "-" << QStringList{compare.arg("1.2")};
        // A version sent as a JSON number is turned into the text "2", without a decimal point.
        QTest::newRow("number version") << json("{'ok':true,'version':2,'url':'https://h/s.exe'}") << "2"
                                        << "https://h/s.exe"
                                        << "-" << QStringList{compare.arg("2")};
        // These values reach the parser only because the answer is flattened first; changelog
        // supplies the notes when there are no release_notes.
        QTest::newRow("version only inside data")
            << json("{'ok':true,'data':{'version':'1.3','download_url':'https://h/d.exe','changelog':'Log'}}") << "1.3"
            << "https://h/d.exe"
            << "Log" << QStringList{compare.arg("1.3")};
        // An empty text is present, so it wins over changelog and then yields no notes. The next
        // row shows the difference: null counts as absent and lets changelog through.
        QTest::newRow("empty release_notes hides changelog")
            << json("{'ok':true,'version':'1.3','url':'https://h/s.exe','release_notes':'','changelog':'Log'}") << "1.3"
            << "https://h/s.exe"
            << "-" << QStringList{compare.arg("1.3")};
        QTest::newRow("null release_notes: changelog")
            << json("{'ok':true,'version':'1.3','url':'https://h/s.exe','release_notes':null,'changelog':' Log '}")
            << "1.3"
            << "https://h/s.exe"
            << "Log" << QStringList{compare.arg("1.3")};
        // Twenty digits are kept as text all the way, so the version in the result is the one the
        // server sent.
        QTest::newRow("a first part past 64 bits is newer")
            << json("{'ok':true,'version':'99999999999999999999.0.0','url':'https://h/s.exe'}")
            << "99999999999999999999.0.0"
            << "https://h/s.exe"
            << "-" << QStringList{compare.arg("99999999999999999999.0.0")};
        QTest::newRow("blank notes are absent")
            << json("{'ok':true,'version':'1.3','url':'https://h/s.exe','release_notes':'   '}") << "1.3"
            << "https://h/s.exe"
            << "-" << QStringList{compare.arg("1.3")};
    }
    void parseUpdate()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, version);
        QFETCH(QString, downloadUrl);
        QFETCH(QString, notes);
        QFETCH(QStringList, log);
        // Must exist before the parser runs, since the lines it collects are those logged from
        // here on.
        LogCapture capture;
        // Merging comes first so that rows with a "data" object are parsed like flat ones. The
        // local version is passed in, which keeps the parser apart from the program's real
        // version.
        const std::optional<AppUpdateInfo> info = Access::parse(Access::flatten(object(json)), "1.0.1+1");
        QCOMPARE(capture.lines(), log);
        QCOMPARE(info.has_value(), !version.isEmpty());
        if (!info)
            return;
        QCOMPARE(info->version, version);
        QCOMPARE(info->downloadUrl, downloadUrl);
        // "-" stands for absent notes, so a result with empty notes would not pass for one
        // without.
        QCOMPARE(info->releaseNotes.value_or("-"), notes);
    }

    // ---- the check against a server ---------------------------------------------------------

    void storeBaseUrl_data()
    {
        // The result ends in exactly one slash, whether or not the setting had one, so a path such
        // as "api/app-update" can be appended directly.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("base");
        QTest::newRow("slash added") << "http://h:1/updates"
                                     << "http://h:1/updates/";
        QTest::newRow("trimmed, slash kept") << "  http://h:1/  "
                                             << "http://h:1/";
        QTest::newRow("blank: the build's default") << "   "
                                                    << "/";
    }
    void storeBaseUrl()
    {
        QFETCH(QString, setting);
        QFETCH(QString, base);
        // Settings are reloaded by this call, so the next line already sees the new base.
        m_env->setSetting("update/server_base", setting);
        QCOMPARE(AppUpdateService::storeBaseUrl(), base);
    }

    void requestAsTheServerSeesIt()
    {
        // the base's query is dropped, its path kept; the store id is trimmed, "19" when blank
        for (const auto& [id, sent] : {std::pair<QString, QString>{" 27 ", "27"}, {"  ", "19"}}) {
            // The base carries the query lang=de and the path /store/v2. The request must go to
            // /store/v2/api/app-update without lang, which the comparison of the parameter names
            // below proves.
            m_env->setSettings(
                {{"update/server_base", m_server->url("/store/v2?lang=de")}, {"update/store_app_id", id}});
            // Both passes use the same server; the count of one request further down would
            // otherwise be two in the second pass.
            m_server->clearRequests();
            // The offered version is older than the local one, so the check ends without a result;
            // this test is about the request alone.
            m_server->route("/store/v2/api/app-update", CannedReply::json(json("{'ok':true,'version':'1.0.1'}")));
            LogCapture log;
            QVERIFY(!runTask(AppUpdateService::checkForUpdate()).has_value());

            QCOMPARE(m_server->requests().size(), 1);
            const RecordedRequest r = m_server->requests().first();
            QCOMPARE(r.method, QByteArray("GET"));
            QCOMPARE(r.path, QStringLiteral("/store/v2/api/app-update"));
            // Compares the names with their order and number, so an extra parameter would be
            // noticed as well.
            QCOMPARE(r.names(), (QStringList{"platform", "id", "package_name"}));
            QCOMPARE(r.value("platform"), QStringLiteral("pc"));
            QCOMPARE(r.value("id"), sent);
            QCOMPARE(r.value("package_name"), QStringLiteral("com.veldoplus.quellmark.com"));
            // HTTP header names have no fixed case, so the search ignores it. A header that was
            // not sent gives an empty value, which fails the comparisons below.
            auto header = [&r](const QByteArray& name) {
                for (const auto& [n, v] : r.headers)
                    if (n.compare(name, Qt::CaseInsensitive) == 0)
                        return v;
                return QByteArray();
            };
            QCOMPARE(header("Accept"), QByteArray("application/json"));
            QCOMPARE(header("X-App-Platform"), QByteArray("pc"));
            QCOMPARE(header("X-App-Package"), QByteArray("com.veldoplus.quellmark.com"));
            QCOMPARE(header("X-App-Version"), QByteArray("1.0.1+1"));

            const QString address = m_server->url("/store/v2/api/app-update?platform=pc&id=" + sent
                                                  + "&package_name=com.veldoplus.quellmark.com");
            // Only the first four lines matter here; the lines about the answer's content have
            // their own tests. The logged address must be the one requested, query included.
            QCOMPARE(
                log.lines().mid(0, 4),
                (QStringList{"[AppUpdate] Checking update for pc (ID: " + sent + ") at: " + address,
                             "[AppUpdate] Local version: 1.0.1+1",
                             "[AppUpdate] Expected Package: com.veldoplus.quellmark.com", "[AppUpdate] Status: 200"}));
        }
    }

    void checkAnswers_data()
    {
        // The three lines logged before each request are the same in every row and are cut off by
        // the test. A row thus starts with the status line, or with nothing if no complete answer
        // came.
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QStringList>("log");    // the lines after the three opening lines
        QTest::addColumn<bool>("endsWithStack"); // one more line: a stack trace
        QTest::addColumn<QString>("notes");      // of the result; empty: no result

        const QString compare = "[AppUpdate] Comparing Server Version: 1.0.2 with Local Version: 1.0.1+1";
        // The helper builds a JSON reply with status 404; the type is then changed to HTML. The
        // body is still logged, but not parsed.
        CannedReply notFound = CannedReply::json("<h1>gone</h1>", 404);
        notFound.contentType = "text/html";
        QTest::newRow("404: status and body")
            << notFound << QStringList{"[AppUpdate] Status: 404", "[AppUpdate] Error Body: <h1>gone</h1>"} << false
            << "";
        // The readable form writes texts without quotes, so "a" appears as a. A list is valid JSON
        // and is logged before it is refused as a root.
        QTest::newRow("list root") << CannedReply::json("[1, \"a\"]")
                                   << QStringList{"[AppUpdate] Status: 200", "[AppUpdate] Received JSON: [1, a]",
                                                  "[AppUpdate] JSON root is not an object"}
                                   << false << "";
        // The spaces around the value are valid JSON; the readable form shows only the text
        // itself.
        QTest::newRow("lone value root") << CannedReply::json(" \"up\" ")
                                         << QStringList{"[AppUpdate] Status: 200", "[AppUpdate] Received JSON: up",
                                                        "[AppUpdate] JSON root is not an object"}
                                         << false << "";
        QTest::newRow("not JSON")
            << CannedReply::html("<html>busy</html>")
            << QStringList{"[AppUpdate] Status: 200",
                           "[AppUpdate] Failed with error: FormatException: illegal value (at character 1)"}
            << true << "";
        // Keys keep the order of the text, which QJsonObject would sort. The numbers show the
        // other rules: 1e21 gets a plus sign, 1e-7 stays as it is and 2.0 keeps its decimal place.
        // Escapes appear decoded.
        QTest::newRow("readable form in document order")
            << CannedReply::json(
                   json("{'z':1,'a':[1.5,'x\\\"y\\u00e9',null,true,{}],'n':1e21,'s':1e-7,'w':2.0,'d':{'k':'v'},"
                        "'ok':true,'version':'1.0.2','download_url':'https://h/x.exe','release_notes':'N'}"))
            << QStringList{"[AppUpdate] Status: 200",
                           QString::fromUtf8(
                               "[AppUpdate] Received JSON: {z: 1, a: [1.5, x\"yé, null, true, {}], n: 1e+21, s: 1e-7, "
                               "w: 2.0, d: {k: v}, ok: true, version: 1.0.2, download_url: https://h/x.exe, "
                               "release_notes: N}"),
                           compare}
            << false << "N";
        // 0xE9 is é in Latin-1. The last quote and brace are added as real characters, because
        // this part does not pass through json().
        const QByteArray latin1 = json("{'ok':true,'version':'1.0.2','url':'https://h/x.exe','changelog':'caf")
                                  + char(0xE9) + "\"}";
        const QByteArray utf8 = QString::fromUtf8(
                                    json("{'ok':true,'version':'1.0.2','url':'https://h/x.exe','changelog':'café'}"))
                                    .toUtf8();
        // The same Latin-1 bytes under a type other than JSON and without a charset; they are read
        // as Latin-1.
        CannedReply plain = CannedReply::json(latin1);
        plain.contentType = "text/plain";
        // The quotes around the charset name are allowed in a Content-Type header and must be
        // taken off before the name is looked up.
        CannedReply declared = CannedReply::json(latin1);
        declared.contentType = "application/json; charset=\"ISO-8859-1\"";
        // Shared by three rows: whichever way the bytes were encoded, the decoded line has to be
        // the same.
        const QString utf8Line = QString::fromUtf8(
            "[AppUpdate] Received JSON: {ok: true, version: 1.0.2, url: https://h/x.exe, changelog: café}");
        QTest::newRow("JSON without charset: UTF-8")
            << CannedReply::json(utf8) << QStringList{"[AppUpdate] Status: 200", utf8Line, compare} << false
            << QString::fromUtf8("café");
        QTest::newRow("other type without charset: Latin-1")
            << plain << QStringList{"[AppUpdate] Status: 200", utf8Line, compare} << false << QString::fromUtf8("café");
        QTest::newRow("declared charset") << declared << QStringList{"[AppUpdate] Status: 200", utf8Line, compare}
                                          << false << QString::fromUtf8("café");
        // In UTF-8, 0xE9 opens a sequence of three bytes, but a quote follows. The decoder reports
        // an error instead of replacing the character.
        QTest::newRow("not UTF-8 where UTF-8 is due")
            << CannedReply::json(latin1)
            << QStringList{"[AppUpdate] Status: 200",
                           "[AppUpdate] Failed with error: FormatException: The answer is not valid utf-8 text"}
            << true << "";
        // The connection ends before the promised length is reached. The log column stays empty,
        // which tells the test to check only the beginning of the error line.
        CannedReply cut = CannedReply::json(utf8);
        cut.mode = CannedReply::Mode::CutBody;
        QTest::newRow("body cut short") << cut << QStringList{} << true << "";
    }
    void checkAnswers()
    {
        QFETCH(CannedReply, reply);
        QFETCH(QStringList, log);
        QFETCH(bool, endsWithStack);
        QFETCH(QString, notes);
        m_server->route("/api/app-update", reply);
        LogCapture capture;
        const std::optional<AppUpdateInfo> info = runTask(AppUpdateService::checkForUpdate());
        // Drops the lines for the address, the local version and the expected package, which
        // requestAsTheServerSeesIt() checks.
        QStringList lines = capture.lines().mid(3);
        if (endsWithStack) {
            QVERIFY(!lines.isEmpty());
            // Takes the trace off the list, so the rest can be compared exactly; the trace itself
            // depends on the build, and only its "#0 " mark is checked.
            QVERIFY2(lines.takeLast().contains("#0 "), "a stack trace closes the failure");
            if (log.isEmpty()) { // a transport error: its text names what happened
                // A single line is left: the body never became complete, so no status line was
                // logged before the failure.
                QCOMPARE(lines.size(), 1);
                QVERIFY2(lines.first().startsWith("[AppUpdate] Failed with error: ClientException: "),
                         qPrintable(lines.first()));
                return;
            }
        }
        QCOMPARE(lines, log);
        // Every row that yields a result has notes, so empty notes can stand for no result.
        QCOMPARE(info.has_value(), !notes.isEmpty());
        if (info)
            QCOMPARE(info->releaseNotes.value_or(QString()), notes);
    }

    void checkTimeLimit()
    {
        // the whole request must end within the limit (20 s; shortened here)
        Access::limits().checkMs = 300;
        // The server takes the request but keeps back its answer, so the time limit alone can end
        // the check.
        m_server->hold("/api/app-update");
        m_server->route("/api/app-update",
                        CannedReply::json(json("{'ok':true,'version':'1.0.2','url':'https://h/x.exe'}")));
        LogCapture capture;
        QVERIFY(!runTask(AppUpdateService::checkForUpdate()).has_value());
        // The limit of 300 ms appears as 0.300 s. The line comes directly after the three opening
        // ones, as no status was received.
        QCOMPARE(capture.lines().mid(3, 1),
                 QStringList{"[AppUpdate] Failed with error: TimeoutException after 0.300 s: Future not completed"});
        // Three opening lines, the failure and its stack trace.
        QCOMPARE(capture.lines().size(), 5);
        // The request did reach the server, so the time ran out waiting for the answer and not
        // while connecting.
        QCOMPARE(m_server->heldCount("/api/app-update"), 1);
    }

    // ---- download and install ---------------------------------------------------------------

    void installerName_data()
    {
        // Only the ending depends on the address; the rest of the name is fixed, so a name chosen
        // by the server does not end up on the disk.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The ending is taken from the path, so "?lang=en" plays no part, and MSI becomes msi.
        QTest::newRow("query ignored, lower-cased") << "https://h/setup.MSI?lang=en"
                                                    << "VELDO+_Update.msi";
        // The dot belongs to the folder "release-1.2". Only the last path segment is searched, and
        // "download" has none, so the default exe applies.
        QTest::newRow("dot in the folder") << "https://h/release-1.2/download"
                                           << "VELDO+_Update.exe";
        QTest::newRow("no dot") << "https://h/download"
                                << "VELDO+_Update.exe";
        QTest::newRow("msix") << "https://h/a/b.msix#x"
                              << "VELDO+_Update.msix";
        // An ending that is not one of the installer types is replaced by exe, not kept.
        QTest::newRow("other type") << "https://h/setup.zip"
                                    << "VELDO+_Update.exe";
        QTest::newRow("no path") << "https://h"
                                 << "VELDO+_Update.exe";
    }
    void installerName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(Access::installerName(QUrl(url)), name);
    }

    void download_data()
    {
        // The installer's answer and the kind of signature vary independently; the test builds
        // both from these words. A refused row must log one line that starts with logStart, a
        // prefix because some lines go on with a key id or an address.
        QTest::addColumn<QString>("installer"); // answer: "ok", "404", "cut"
        QTest::addColumn<QString>("signature"); // which .minisig is served (see below)
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("logStart"); // of the one log line (empty: none)

        const QString notTrusted = "[AppUpdate] installer not opened, signature check failed: ";
        QTest::newRow("signed: opened") << "ok"
                                        << "good" << true << true << "";
        // The version may stand anywhere among the tokens of the trusted comment.
        QTest::newRow("version among other tokens") << "ok"
                                                    << "tokens" << true << true << "";
        QTest::newRow("tampered file") << "ok"
                                       << "other bytes" << true << false
                                       << notTrusted + "the signature does not match the file";
        // The file matches its own signature, but the second signature also covers the trusted
        // comment, so rewriting the version there is noticed.
        QTest::newRow("tampered trusted comment")
            << "ok"
            << "comment changed" << true << false << notTrusted + "the trusted comment's signature does not match";
        // File, key and both signatures are genuine; only the version signed, 1.0.1, differs from
        // the 1.0.2 on offer.
        QTest::newRow("replayed older installer")
            << "ok"
            << "older version" << true << false
            << notTrusted + "the signature is not of version 1.0.2 (its trusted comment: \"version=1.0.1\")";
        QTest::newRow("default trusted comment")
            << "ok"
            << "no version" << true << false << notTrusted + "the signature is not of version 1.0.2";
        QTest::newRow("wrong key") << "ok"
                                   << "other key" << true << false << notTrusted + "the signature was made with key ";
        // With the id copied, the key comparison passes and the signatures must decide. Both are
        // by the foreign key, and the comment's is the one reported, so it is checked before the
        // file's.
        QTest::newRow("wrong key, key id copied")
            << "ok"
            << "other key, same id" << true << false << notTrusted + "the trusted comment's signature does not match";
        QTest::newRow("legacy signature")
            << "ok"
            << "legacy" << true << false << notTrusted + "the signature is of minisign's legacy kind";
        // The signature's address is not routed on the server, which answers 404.
        QTest::newRow("no signature") << "ok"
                                      << "missing" << true << false << notTrusted + "no signature (HTTP 404 for ";
        QTest::newRow("not a signature file")
            << "ok"
            << "garbage" << true << false << notTrusted + "the signature file does not have its four lines";
        QTest::newRow("signature file too large") << "ok"
                                                  << "huge" << true << false << notTrusted + "no signature";
        // The signature is good, but the setting that names the key is emptied; the installer is
        // then refused and not opened unchecked.
        QTest::newRow("no public key") << "ok"
                                       << "good" << false << false << notTrusted + "no public key is configured";
        // The download ends at the status, so the log speaks of the download and not of the
        // signature.
        QTest::newRow("404") << "404"
                             << "good" << true << false << "[AppUpdate] download HTTP 404";
        QTest::newRow("connection cut") << "cut"
                                        << "good" << true << false << "[AppUpdate] download/install: ClientException: ";
    }
    void download()
    {
        QFETCH(QString, installer);
        QFETCH(QString, signature);
        QFETCH(bool, withKey);
        QFETCH(bool, installed);
        QFETCH(QString, logStart);
        if (!withKey)
            m_env->setSetting("update/public_key", "");
        // 300 KiB are large enough to arrive in several chunks, which the progress checks at the
        // end depend on.
        const QByteArray body = installerBytes(300 * 1024, 1);
        // The helper is used for its status and body; the content type is replaced afterwards.
        CannedReply reply = CannedReply::json(body, installer == "404" ? 404 : 200);
        reply.contentType = "application/octet-stream";
        if (installer == "cut")
            reply.mode = CannedReply::Mode::CutBody;
        m_server->route("/files/setup.exe", reply);
        QByteArray minisig;
        if (signature == "good") {
            minisig = m_publisher->sign(body);
        } else if (signature == "tokens") {
            // Tabs separate the tokens, as in the comment minisign writes by default.
            minisig = m_publisher->sign(body, "timestamp:1767139200\tversion=1.0.2\tfile:setup.exe");
        } else if (signature == "other bytes") {
            // A proper signature by the right key and for the right version, but of 1000 other
            // bytes.
            minisig = m_publisher->sign(installerBytes(1000, 2));
        } else if (signature == "comment changed") {
            // a replayed signature with its trusted comment rewritten to the offered version
            minisig = withLine(m_publisher->sign(body, "version=1.0.1"), 2, "trusted comment: version=1.0.2");
        } else if (signature == "older version") {
            minisig = m_publisher->sign(body, "version=1.0.1");
        } else if (signature == "no version") {
            minisig = m_publisher->sign(body, "timestamp:1767139200\tfile:setup.exe\thashed");
        } else if (signature == "other key") {
            // The temporary Publisher generates a second key pair, so both the key id and the
            // signatures differ.
            minisig = Publisher().sign(body);
        } else if (signature == "other key, same id") {
            // the other key's signature lines with this key's id put in
            const QByteArray mine = QByteArray::fromBase64(m_publisher->sign(body).split('\n').value(1));
            // A foreign signature file of the same body, of which only the second line is altered
            // below.
            QByteArray theirs = Publisher().sign(body);
            QByteArray line = QByteArray::fromBase64(theirs.split('\n').value(1));
            // Decoded, the line is 74 bytes long: 2 for the algorithm, 8 for the key id and 64 for
            // the signature. Offset 2 with length 8 therefore swaps exactly the id.
            line.replace(2, 8, mine.mid(2, 8));
            minisig = withLine(theirs, 1, line.toBase64());
        } else if (signature == "legacy") {
            minisig = m_publisher->sign(body, "version=1.0.2", true);
        } else if (signature == "garbage") {
            minisig = "not a signature";
        } else if (signature == "huge") {
            // 65536 line ends follow a good signature, far beyond the 10240 bytes the reader
            // accepts.
            minisig = m_publisher->sign(body) + QByteArray(64 * 1024, '\n');
        }
        // "missing" leaves the address unrouted, so the request for the signature fails with 404.
        if (signature != "missing") {
            CannedReply sigReply = CannedReply::json(minisig);
            sigReply.contentType = "text/plain";
            m_server->route("/files/setup.exe.minisig", sigReply);
        }

        LogCapture capture;
        QList<double> progress;
        // Runs the event loop until the download, the fetching of the signature, the check and the
        // opening are all over, so everything below looks at a settled state.
        QCOMPARE(runTask(download(m_server->url("/files/setup.exe"), &progress)), installed);

        QStringList lines = capture.lines();
        // One failure gives one line; a success is silent.
        QCOMPARE(lines.size(), logStart.isEmpty() ? 0 : 1);
        if (!logStart.isEmpty())
            QVERIFY2(lines.first().startsWith(logStart), qPrintable(lines.first()));
        QCOMPARE(m_opened.size(), installed ? 1 : 0);
        const QStringList folders = downloadFolders();
        if (installed) {
            // the bytes opened are the bytes sent, in a folder of its own that only this user
            // can use, with the signature beside them
            QCOMPARE(m_openedBytes, body);
            const QFileInfo file(m_opened.first());
            QCOMPARE(file.fileName(), QStringLiteral("VELDO+_Update.exe"));
            QCOMPARE(folders.size(), 1);
            // The file lies directly in the one new folder, not deeper and not beside it.
            QCOMPARE(file.absolutePath(), QDir(QDir::tempPath()).absoluteFilePath(folders.first()));
            // Masks out the bits for the owner and the current user; what remains would be rights
            // of the group or of others, and must be none.
            QCOMPARE(QFileInfo(file.absolutePath()).permissions()
                         & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                             | QFile::ExeUser),
                     QFile::Permissions());
            QFile kept(m_opened.first() + ".minisig");
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The signature is kept byte for byte, so the installer on the disk can be checked
            // once more later.
            QCOMPARE(kept.readAll(), minisig);
            QCOMPARE(AppUpdateService::keptInstaller(), m_opened.first());
        } else {
            QCOMPARE(folders, QStringList()); // nothing unchecked is left behind
            QCOMPARE(AppUpdateService::keptInstaller(), QString());
        }
        // progress: rising fractions per chunk, the last chunk at 1, then the final 1
        if (installer == "404") {
            // The body of an error page is not reported as progress.
            QVERIFY(progress.isEmpty());
        } else if (installer == "ok") {
            // At least one partial chunk, the last chunk and the final report. Fewer would mean
            // the body came in one piece and the rising order was not tested.
            QVERIFY(progress.size() >= 3);
            QCOMPARE(progress.last(), 1.0);
            QCOMPARE(progress.at(progress.size() - 2), 1.0);
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
            // The first report must be a true fraction, which needs a known length and more than
            // one chunk.
            QVERIFY(progress.first() > 0 && progress.first() < 1);
        }
    }

    void bigFileConstantMemory()
    {
        // a prehashed signature is checked reading the file in pieces: 48 MiB through the real tool
        QByteArray body = installerBytes(48 * 1024 * 1024, 9);
        // The default trusted comment names version 1.0.2, the one asked for in both checks below.
        const QByteArray minisig = m_publisher->sign(body);
        QTemporaryDir dir;
        QFile file(dir.filePath("big.exe"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(body) == body.size());
        // Flushes the file, since the check opens it by name and reads what is on the disk.
        file.close();
        QVERIFY(SignatureCheck::verifyMinisign(file.fileName(), minisig, m_publisher->publicKey(), "1.0.2").trusted);
        // the last byte counts too
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(body.size() - 1) && file.write("\x01") == 1);
        // Flushes the changed byte. The file was opened for reading and writing, which keeps the
        // other bytes; opening it for writing alone would have emptied it.
        file.close();
        // The trusted comment still passes with its own signature, so the reason names the file.
        QCOMPARE(SignatureCheck::verifyMinisign(file.fileName(), minisig, m_publisher->publicKey(), "1.0.2").reason,
                 QStringLiteral("the signature does not match the file"));
    }

    void commentNamesVersion_data()
    {
        // The comment is split at spaces and tabs, and one token must equal "version=" plus the
        // version exactly. The versions are not compared as numbers here.
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("names");
        QTest::newRow("alone") << QByteArray("version=1.2.3") << "1.2.3" << true;
        QTest::newRow("among tab-separated tokens")
            << QByteArray("timestamp:1\tversion=1.2.3\tfile:a") << "1.2.3" << true;
        QTest::newRow("among spaces") << QByteArray("  release version=1.2.3  ") << "1.2.3" << true;
        // A search for the text anywhere would find 1.2.3 at the start of 1.2.30; comparing whole
        // tokens prevents that.
        QTest::newRow("longer version") << QByteArray("version=1.2.30") << "1.2.3" << false;
        QTest::newRow("shorter version") << QByteArray("version=1.2") << "1.2.3" << false;
        QTest::newRow("part of a word") << QByteArray("myversion=1.2.3") << "1.2.3" << false;
        // A comma does not separate tokens, so the token is "version=1.2.3,file:a" and differs.
        QTest::newRow("glued to the next") << QByteArray("version=1.2.3,file:a") << "1.2.3" << false;
        QTest::newRow("another key") << QByteArray("ver=1.2.3") << "1.2.3" << false;
        // compareSemver() would treat v1.2.3 as equal, but here the text itself has to match.
        QTest::newRow("same number, other text") << QByteArray("version=v1.2.3") << "1.2.3" << false;
        QTest::newRow("other case") << QByteArray("VERSION=1.2.3") << "1.2.3" << false;
        // The token "version=" would equal the expected text, yet an empty version is never taken
        // as named.
        QTest::newRow("empty version") << QByteArray("version=") << "" << false;
        QTest::newRow("no comment") << QByteArray("") << "1.2.3" << false;
        // The escaped bytes are é in UTF-8; the version text must be converted to the same
        // encoding before the two are compared.
        QTest::newRow("UTF-8 version") << QByteArray("version=1.2.3-\xc3\xa9t\xc3\xa9")
                                       << QString::fromUtf8("1.2.3-été") << true;
    }
    void commentNamesVersion()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, version);
        QFETCH(bool, names);
        QCOMPARE(SignatureCheck::commentNamesVersion(comment, version), names);
    }

    void minisigReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // empty: read
        // Qt Test calls a data function after initTestCase() but before init(), so the publisher
        // is available here, while the server and the environment of the rows are not.
        const QByteArray good = m_publisher->sign("x");
        QTest::newRow("as minisign writes it") << good << "";
        // replace() changes the array in place, so a copy is used and good stays intact for the
        // other rows.
        QTest::newRow("CR LF line ends") << QByteArray(good).replace("\n", "\r\n") << "";
        QTest::newRow("without the last line end") << good.chopped(1) << "";
        QTest::newRow("empty") << QByteArray() << "the signature file does not have its four lines";
        // The search starts before the final line end and finds the one that closes the third
        // line; everything from there on is cut off.
        QTest::newRow("three lines") << good.left(good.lastIndexOf('\n', good.size() - 2))
                                     << "the signature file does not have its four lines";
        QTest::newRow("a fifth line of text") << good + "more\n"
                                              << "the signature file does not have its four lines";
        QTest::newRow("no untrusted comment")
            << withLine(good, 0, "comment: x") << "the signature file's first line is not an untrusted comment";
        // The prefix is right, so the length alone makes this line unacceptable.
        QTest::newRow("untrusted comment too long") << withLine(good, 0, "untrusted comment: " + QByteArray(1100, 'a'))
                                                    << "the signature file's first line is not an untrusted comment";
        QTest::newRow("signature not base64")
            << withLine(good, 1, "RUQ!!!") << "the signature file's second line is not a minisign signature";
        // 74 bytes make 100 base64 characters. The first 96 are still valid base64 but decode to
        // 72 bytes, two too few.
        QTest::newRow("signature cut short") << withLine(good, 1, good.split('\n')[1].left(96))
                                             << "the signature file's second line is not a minisign signature";
        QTest::newRow("no trusted comment") << withLine(good, 2, "trusted: version=1.0.2")
                                            << "the signature file's third line is not a trusted comment";
        // 66 bytes and the proper 64 both give 88 base64 characters and differ only in the
        // padding, so the decoded size has to be checked, not the length of the line.
        QTest::newRow("global signature too long") << withLine(good, 3, QByteArray(66, 'A').toBase64())
                                                   << "the signature file's fourth line is not a minisign signature";
        // 11264 spaces push the text above the limit, which is tested before the lines are looked
        // at.
        QTest::newRow("larger than 10 KiB")
            << good + QByteArray(11 * 1024, ' ') << "the signature file is larger than 10240 bytes";
    }
    void minisigReader()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString why;
        const std::optional<SignatureCheck::MinisignSignature> sig = SignatureCheck::MinisignSignature::parse(text,
                                                                                                              &why);
        // On success the reason stays empty, so one comparison covers both outcomes.
        QCOMPARE(why, error);
        QCOMPARE(sig.has_value(), error.isEmpty());
        if (!sig)
            return;
        // "ED" marks the prehashed kind, the one that allows a file to be checked in pieces; the
        // legacy kind is "Ed".
        QCOMPARE(sig->algorithm, QByteArray("ED"));
        QCOMPARE(sig->trustedComment, QByteArray("version=1.0.2"));
        // An Ed25519 signature has 64 bytes; the global one over the comment has the same size.
        QCOMPARE(sig->signature.size(), 64);
        QCOMPARE(sig->globalSignature.size(), 64);
        // the key id is the one of the key the publisher shows
        const std::optional<SignatureCheck::MinisignKey> key = SignatureCheck::MinisignKey::parse(
            m_publisher->publicKey());
        // Must hold before the next line, which reads through the optional.
        QVERIFY(key);
        QCOMPARE(sig->keyId, key->keyId);
    }

    void publicKeyReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: read
        const QString good = m_publisher->publicKey();
        QTest::newRow("the .pub file's base64 line") << good << "";
        QTest::newRow("with spaces around") << "  " + good + "\n"
                                            << "";
        // The proper key text holds 42 bytes: 2 for the algorithm, 8 for the id and 32 for the
        // key. The bare key lacks the first ten.
        QTest::newRow("the raw 32-byte key of old") << QString::fromLatin1(QByteArray(32, 'k').toBase64())
                                                    << "the configured public key is not a minisign public key";
        // 2 + 40 bytes have the right length, so the test of the algorithm is reached and gives
        // its own message.
        QTest::newRow("another algorithm") << QString::fromLatin1(("Xy" + QByteArray(40, 'k')).toBase64())
                                           << "the configured public key is not an Ed25519 minisign key";
        // Only the base64 line is accepted, not the file with its comment line.
        QTest::newRow("the whole .pub file") << "untrusted comment: minisign public key 1\n" + good
                                             << "the configured public key is not a minisign public key";
    }
    void publicKeyReader()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        const std::optional<SignatureCheck::MinisignKey> key = SignatureCheck::MinisignKey::parse(text, &why);
        QCOMPARE(why, error);
        QCOMPARE(key.has_value(), error.isEmpty());
        if (key) {
            // The id is what a signature is matched by; the 32 bytes are the Ed25519 key itself.
            QCOMPARE(key->keyId.size(), 8);
            QCOMPARE(key->publicKey.size(), 32);
        }
    }

    void unknownLength()
    {
        // without a length every chunk reports -1, and the end 1
        const QByteArray body = installerBytes(200 * 1024, 3);
        // The signature is served by the same server and thus without a length too, so fetching it
        // must also cope with that.
        NoLengthServer server({{"/setup.exe", body}, {"/setup.exe.minisig", m_publisher->sign(body)}});
        QList<double> progress;
        QVERIFY(runTask(download(server.url("/setup.exe"), &progress)));
        QCOMPARE(m_openedBytes, body);
        // At least one chunk and the end.
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.last(), 1.0);
        progress.removeLast();
        // Once the final 1 is removed, a set with the single member -1 proves that no chunk
        // reported anything else.
        QCOMPARE(QSet<double>(progress.begin(), progress.end()), QSet<double>{-1.0});
    }

    void changedAfterDownload()
    {
        // what is checked is the file as it will be opened: bytes changed after the download fail
        const QByteArray body = installerBytes(64 * 1024, 4);
        m_server->route("/setup.exe", CannedReply::json(body));
        m_server->route("/setup.exe.minisig", CannedReply::json(m_publisher->sign(body)));
        bool changed = false;
        // Changes one byte from inside the progress callback, at the first report of 1. The whole
        // body has arrived by then and the check is still to come.
        auto change = [&changed](double p) {
            // The value 1 is reported twice, for the last chunk and for the end; the flag keeps
            // the change to the first time.
            if (p < 1 || changed)
                return;
            // init() has cleared older downloads, so the first folder found is that of the running
            // one.
            const QString folder = QDir(QDir::tempPath()).absoluteFilePath(downloadFolders().value(0));
            const QString path = folder + "/VELDO+_Update.exe";
            // Gives the owner the right to write, whatever rights the download left on the file.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            QFile f(path);
            changed = f.open(QIODevice::ReadWrite) && f.seek(100) && f.write("X") == 1;
        };
        LogCapture capture;
        const bool installed = runTask(
            AppUpdateService::downloadAndInstall({"1.0.2", m_server->url("/setup.exe"), {}}, change));
        // Without this the test could pass for the wrong reason, had the file not been found or
        // not been writable.
        QVERIFY(changed);
        QVERIFY(!installed);
        QCOMPARE(m_opened, QStringList());
        QCOMPARE(
            capture.lines(),
            QStringList{
                "[AppUpdate] installer not opened, signature check failed: the signature does not match the file"});
        QCOMPARE(downloadFolders(), QStringList());
    }

    void blockedAddress()
    {
        // nothing is requested, reported or written
        LogCapture capture;
        QList<double> progress;
        QVERIFY(!runTask(download("ftp://127.0.0.1/setup.exe", &progress)));
        // The scheme is judged by the same rule as in the check for updates, although this address
        // was passed in directly.
        QCOMPARE(capture.lines(), QStringList{"[AppUpdate] blocked non-http(s) download URL"});
        QVERIFY(progress.isEmpty());
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(downloadFolders(), QStringList());
    }

    void openerFails()
    {
        // a checked installer no handler takes stays for the viewer
        const QByteArray body = installerBytes(10000, 5);
        m_server->route("/setup.msi", CannedReply::json(body));
        m_server->route("/setup.msi.minisig", CannedReply::json(m_publisher->sign(body)));
        // Any text other than an empty one makes the opener count as failed.
        m_openerAnswer = "no application is registered for this file";
        LogCapture capture;
        QList<double> progress;
        // The result is false although the download and the check succeeded; keptInstaller() is
        // what tells this case from a refused file.
        QVERIFY(!runTask(download(m_server->url("/setup.msi"), &progress)));
        QCOMPARE(capture.lines(), QStringList{"[AppUpdate] OpenFile: no application is registered for this file"});
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.first().endsWith("/VELDO+_Update.msi"));
        QVERIFY(QFile::exists(m_opened.first()));
        QCOMPARE(AppUpdateService::keptInstaller(), m_opened.first());
    }

    void earlierInstallersGoOnlyAfterACheck()
    {
        // what earlier downloads left stays until a new installer has passed its check, so a
        // failed download never takes the last good one with it; folders of others stay
        const QDir temp(QDir::tempPath());
        // The name follows the pattern of download folders, so the service takes it for the
        // remains of an earlier run. No signature lies beside the file in it.
        QVERIFY(temp.mkpath("veldo-update-OLD123"));
        QFile old(temp.filePath("veldo-update-OLD123/VELDO+_Update.exe"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("cut short by a crash") > 0);
        old.close();
        QVERIFY(temp.mkpath("other-folder"));
        QList<double> progress;
        // Nothing is routed at this address, so the download ends with 404 before any check.
        QVERIFY(!runTask(download(m_server->url("/missing.exe"), &progress)));
        QVERIFY(temp.exists("veldo-update-OLD123"));
        QCOMPARE(AppUpdateService::keptInstaller(), QString()); // never checked: not offered to the viewer

        const QByteArray body = installerBytes(20000, 6);
        m_server->route("/setup.exe", CannedReply::json(body));
        m_server->route("/setup.exe.minisig", CannedReply::json(m_publisher->sign(body)));
        QVERIFY(runTask(download(m_server->url("/setup.exe"), &progress)));
        // The check of the new installer has passed, and now the folder from before goes.
        QVERIFY(!temp.exists("veldo-update-OLD123"));
        QVERIFY(temp.exists("other-folder"));
        QCOMPARE(downloadFolders().size(), 1);
        QCOMPARE(m_openedBytes, body);
        // The failed attempt above opened nothing, so the first entry is this download's file.
        const QString good = m_opened.first();
        QCOMPARE(AppUpdateService::keptInstaller(), good);

        // failed downloads of every kind leave it where it is
        CannedReply cut = CannedReply::json(installerBytes(20000, 7));
        cut.mode = CannedReply::Mode::CutBody;
        m_server->route("/cut.exe", cut);
        m_server->route("/replayed.exe", CannedReply::json(installerBytes(20000, 8)));
        // The signature fits the bytes and the key, but names 1.0.1 while 1.0.2 is offered.
        m_server->route("/replayed.exe.minisig",
                        CannedReply::json(m_publisher->sign(installerBytes(20000, 8), "version=1.0.1")));
        m_server->route("/tampered.exe", CannedReply::json(installerBytes(20000, 9)));
        // A genuine signature of other bytes, the body used above.
        m_server->route("/tampered.exe.minisig", CannedReply::json(m_publisher->sign(body)));
        for (const char* path : {"/missing.exe", "/cut.exe", "/replayed.exe", "/tampered.exe"}) {
            QVERIFY2(!runTask(download(m_server->url(QString::fromLatin1(path)), &progress)), path);
            QVERIFY2(QFile::exists(good), path);
            QCOMPARE(AppUpdateService::keptInstaller(), good);
            // One folder means that the failed attempt removed its own and left the good one
            // alone.
            QCOMPARE(downloadFolders().size(), 1);
        }

        // the next good one replaces it
        QVERIFY(runTask(download(m_server->url("/setup.exe"), &progress)));
        // Each download gets a folder with a new name, so the old path is gone although the file
        // name is the same.
        QVERIFY(!QFile::exists(good));
        QCOMPARE(downloadFolders().size(), 1);
        QCOMPARE(AppUpdateService::keptInstaller(), m_opened.last());
    }

    void slowDownloadFails()
    {
        // ten gigabytes promised, 4 KiB every 0.2 s: below the floor rate over its window
        // the download fails (defaults: 32 KiB/s over a minute; shortened here)
        QCOMPARE(Access::limits().floorBytesPerSecond, 32 * 1024);
        // Checks the defaults before they are overwritten, so a change to the real limits is
        // noticed here.
        QCOMPARE(Access::limits().floorWindowMs, 60000);
        Access::limits().floorBytesPerSecond = 100 * 1024;
        Access::limits().floorWindowMs = 1000;
        // 4096 bytes every 200 ms are 20480 bytes a second, a fifth of the 102400 demanded, so the
        // first full window already falls short.
        DripServer server(4096, 200);
        LogCapture capture;
        QList<double> progress;
        QVERIFY(!runTask(download(server.url("/setup.exe"), &progress)));
        QCOMPARE(capture.lines().size(), 1);
        // The message is built from the limits: 100 * 1024 is 102400 and a window of 1000 ms is 1
        // second.
        QVERIFY2(capture.lines().first().startsWith("[AppUpdate] download/install: ClientException: Fewer than 102400 "
                                                    "bytes per second for 1 seconds, uri="),
                 qPrintable(capture.lines().first()));
        // Data did arrive and was reported, so the rate ended the download and not a silent
        // connection.
        QVERIFY(!progress.isEmpty());
        QVERIFY(server.sent() > 0);
        QCOMPARE(downloadFolders(), QStringList());
        QVERIFY(m_opened.isEmpty());
    }

    void floorCountsFromTheAnswer()
    {
        // the server may take its time to start its answer: the floor rate counts from there
        Access::limits().floorBytesPerSecond = 1000;
        // The answer starts after 900 ms, three times this window. Counting from the request, the
        // first window would pass with no bytes and the download would fail.
        Access::limits().floorWindowMs = 300;
        const QByteArray body = installerBytes(64 * 1024, 10);
        m_server->route("/setup.exe", CannedReply::json(body).after(900));
        m_server->route("/setup.exe.minisig", CannedReply::json(m_publisher->sign(body)));
        LogCapture capture;
        QList<double> progress;
        QVERIFY(runTask(download(m_server->url("/setup.exe"), &progress)));
        // No line at all: the wait for the answer is not even mentioned.
        QCOMPARE(capture.lines(), QStringList());
        QCOMPARE(m_openedBytes, body);
    }

    void cancelled_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("mid-body") << "body";
        QTest::newRow("while the signature is fetched") << "signature";
    }
    void cancelled()
    {
        // the owner's end is the viewer's cancel: the request stops, the part is deleted,
        // nothing is opened, and the last checked installer stays
        QFETCH(QString, when);
        // A complete download comes first, so there is a checked installer that the cancelled one
        // could wrongly remove.
        const QByteArray body = installerBytes(20000, 11);
        m_server->route("/setup.exe", CannedReply::json(body));
        m_server->route("/setup.exe.minisig", CannedReply::json(m_publisher->sign(body)));
        QList<double> progress;
        QVERIFY(runTask(download(m_server->url("/setup.exe"), &progress)));
        // Taking the entry out leaves the list empty, so the later check proves that the cancelled
        // download opened nothing.
        const QString good = m_opened.takeFirst();

        // Sends without end for the purposes of this test, so the download is certain to be under
        // way when it is cancelled.
        DripServer drip(4096, 100);
        QString url = drip.url("/setup.exe");
        if (when == "signature") {
            // The installer itself is served in full; only the request for its signature is left
            // hanging.
            m_server->hold("/setup.exe.minisig");
            url = m_server->url("/setup.exe");
        }
        // Its lifetime controls the download: destroying it is the only cancel signal this test
        // gives.
        auto owner = std::make_unique<QObject>();
        // The first download left its values here, and the wait below would otherwise be over
        // before the second one had received anything.
        progress.clear();
        QCoro::Task<bool> running = AppUpdateService::downloadAndInstall(
            {"1.0.2", url, {}}, [&progress](double p) { progress << p; }, owner.get());
        // the part is on the disk
        QVERIFY(QTest::qWaitFor(
            [&] { return when == "body" ? !progress.isEmpty() : m_server->heldCount("/setup.exe.minisig") == 1; }));
        // The kept installer's folder and that of the running download.
        QCOMPARE(downloadFolders().size(), 2);
        LogCapture capture;
        // Destroying the owner starts the cancelling; the task still has to be run to its end
        // before its traces on the disk are gone.
        owner.reset();
        QVERIFY(!runTask(std::move(running)));
        // Cancelling gets a line of its own and is not reported as a transport error.
        QCOMPARE(capture.lines(), QStringList{"[AppUpdate] download cancelled"});
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(downloadFolders().size(), 1);
        QVERIFY(QFile::exists(good));
        QCOMPARE(AppUpdateService::keptInstaller(), good);
    }

    void responseStart_data()
    {
        // The first row lets the start limit expire, 200 ms against an answer after 60 s. In the
        // second the answer takes 400 ms, four times the no-data limit, and the download must
        // still succeed.
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<int>("startLimitMs");
        QTest::addColumn<int>("noDataLimitMs");
        QTest::addColumn<bool>("installed");
        // the answer must start within its limit (1800 s; shortened here)
        QTest::newRow("answer starts too late") << 60000 << 200 << 0 << false;
        // the no-data limit only counts once the answer has started
        QTest::newRow("slow start, within the limit") << 400 << 60000 << 100 << true;
    }
    void responseStart()
    {
        QFETCH(int, answerAfterMs);
        QFETCH(int, startLimitMs);
        QFETCH(int, noDataLimitMs);
        QFETCH(bool, installed);
        // Set before the download starts; init() puts the defaults back for the next row.
        Access::limits().responseStartMs = startLimitMs;
        Access::limits().noDataMs = noDataLimitMs;
        const QByteArray body = installerBytes(5000, 7);
        m_server->route("/setup.exe", CannedReply::json(body).after(answerAfterMs));
        // The signature is answered without delay, so the installer's answer alone is put to the
        // test.
        m_server->route("/setup.exe.minisig", CannedReply::json(m_publisher->sign(body)));
        LogCapture capture;
        QList<double> progress;
        QCOMPARE(runTask(download(m_server->url("/setup.exe"), &progress)), installed);
        if (!installed) {
            QCOMPARE(capture.lines().size(), 1);
            // 200 ms appear as 0.200 s. The stack trace follows within the same log entry, hence a
            // single line in the capture.
            QVERIFY2(capture.lines().first().startsWith(
                         "[AppUpdate] download/install: TimeoutException after 0.200 s: Future not completed\n#0 "),
                     qPrintable(capture.lines().first()));
            QVERIFY(progress.isEmpty());
        }
    }

    void ownerGoneAbortsDownload()
    {
        // the dialog that runs a download may go (the program ends): the request goes with it
        m_server->hold("/setup.exe");
        m_server->route("/setup.exe", CannedReply::json(installerBytes(1000, 8)));
        // Stands for the dialog: the service is handed a bare pointer and has to notice by itself
        // that the object is gone.
        auto owner = std::make_unique<QObject>();
        QCoro::Task<bool> running = AppUpdateService::downloadAndInstall({"1.0.2", m_server->url("/setup.exe"), {}}, {},
                                                                         owner.get());
        // Makes sure that the request is open on the server; otherwise the owner could go before
        // anything had been sent.
        QVERIFY(QTest::qWaitFor([&] { return m_server->heldCount("/setup.exe") == 1; }));
        LogCapture capture;
        owner.reset();
        // The held answer never comes, so the task can end here only because the request was
        // aborted.
        QVERIFY(!runTask(std::move(running)));
        QCOMPARE(capture.lines(), QStringList{"[AppUpdate] download cancelled"});
        QCOMPARE(downloadFolders(), QStringList());
    }
};

// Gives an event loop without a GUI application, enough for sockets, timers and processes, so the
// tests need no display. The moc file is included below because the Q_OBJECT class is declared in
// this source file.
QTEST_GUILESS_MAIN(TestAppUpdate)
#include "test_app_update.moc"
