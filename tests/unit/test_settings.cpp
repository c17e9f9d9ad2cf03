// Where the settings file is looked for, what log lines may show of an address, and
// that background work ends before the program does.
#include "platform/background.h"
#include "platform/http_client.h"
#include "platform/settings.h"
#include "support/temp_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {
bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
const char* const kBackgroundJobArg = "--background-job";

// The child program of backgroundWorkEndsBeforeTheProgram: a job that takes a while
// writes `marker`, and the application object ends while it runs, with no event loop
// ever run or quit (as in a test that drives the app in its own process).
int runBackgroundJob(int argc, char** argv, const QString& marker)
{
    {
        QCoreApplication app(argc, argv);
        backgroundPool()->start([marker] {
            QThread::msleep(400);
            QFile f(marker);
            if (f.open(QIODevice::WriteOnly))
                f.write("done");
        });
    }
    return 0;
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsFileLocation_data()
    {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<bool>("inUserConfig");
        QTest::addColumn<QString>("expected"); // "env", "beside", "user" or "" (defaults)
        QTest::newRow("environment wins over both") << true << true << true << "env";
        QTest::newRow("beside the program wins over the user's") << false << true << true << "beside";
        QTest::newRow("the user's config folder") << false << false << true << "user";
        QTest::newRow("none: defaults") << false << false << false << "";
    }

    void settingsFileLocation()
    {
        QFETCH(bool, fromEnvironment);
        QFETCH(bool, besideProgram);
        QFETCH(bool, inUserConfig);
        QFETCH(QString, expected);
        TempEnv env;
        const QString envFile = env.path() + QStringLiteral("/chosen.ini");
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("settings.ini"));
        const QString user = env.configHome() + QStringLiteral("/VELDO+/settings.ini");
        QVERIFY2(!QFile::exists(beside), "a settings.ini is already beside the test program");
        struct Remove {
            QString path;
            ~Remove() { QFile::remove(path); }
        } cleanup{besideProgram ? beside : QString()};

        QVERIFY(writeFile(envFile, "[catalogue]\nprobe_host=env.example\n"));
        if (besideProgram)
            QVERIFY(writeFile(beside, "[catalogue]\nprobe_host=beside.example\n"));
        if (inUserConfig)
            QVERIFY(writeFile(user, "[catalogue]\nprobe_host=user.example\n"));
        qputenv("VELDO_SETTINGS", fromEnvironment ? QFile::encodeName(envFile) : QByteArray());

        const QMap<QString, QString> paths{{"env", envFile}, {"beside", beside}, {"user", user}, {"", QString()}};
        QCOMPARE(Settings::locateFile(), paths.value(expected));
        const Settings s = Settings::fromFile(Settings::locateFile());
        QCOMPARE(s.probeHost, expected.isEmpty() ? QStringLiteral("api.themoviedb.org") : expected + ".example");
    }

    // A job of the background pool still running when the application object ends is
    // finished first: the program's exit would otherwise cut it off (or run it on past
    // the destruction of the static objects it uses).
    void backgroundWorkEndsBeforeTheProgram()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("marker"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBackgroundJobArg), marker});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        QFile f(marker);
        QVERIFY2(f.open(QIODevice::ReadOnly), "the job was cut off by the program's end");
        QCOMPARE(f.readAll(), QByteArray("done"));
    }

    void redactSecrets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("api_key in a query") << "https://h/3/movie/popular?api_key=abc123&page=2"
                                            << "https://h/3/movie/popular?api_key=***&page=2";
        QTest::newRow("key-like names, any case")
            << "u?X-Api-Key=1&apikey=2&access_token=3&token=4&secret=5&password=6&key=7"
            << "u?X-Api-Key=***&apikey=***&access_token=***&token=***&secret=***&password=***&key=***";
        QTest::newRow("ends at quote, space or fragment") << R"(uri="h?key=s1" and h?key=s2#top done)"
                                                          << R"(uri="h?key=***" and h?key=***#top done)";
        QTest::newRow("other parameters untouched") << "h?page=1&monkey_business=2&keyboard=3"
                                                    << "h?page=1&monkey_business=2&keyboard=3";
        QTest::newRow("no query") << "https://h/3/tv/1"
                                  << "https://h/3/tv/1";
    }

    void redactSecrets()
    {
        QFETCH(QString, text);
        QTEST(::redactSecrets(text), "expected");
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], kBackgroundJobArg) == 0)
        return runBackgroundJob(1, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestSettings tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "test_settings.moc"
