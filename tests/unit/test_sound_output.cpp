// Whether the machine can play sound, as the players (the web engine, mpv) are told.

#include "platform/sound_output.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Feeds SoundOutput::available three inputs that a machine would supply: the sound card list as
// text, a runtime folder and a sound server name. The rows of available_data() leave at most one
// of them pointing to sound, so each source is tested on its own. For every row available() builds
// a real temporary folder, because the socket is looked up on disk, and compares the answer with
// the row's last column.
class TestSoundOutput : public QObject {
    Q_OBJECT

private slots:
    void available_data()
    {
        QTest::addColumn<QString>("cards");    // the text of /proc/asound/cards
        QTest::addColumn<bool>("pulseSocket"); // <runtime dir>/pulse/native exists
        QTest::addColumn<QString>("pulseServer");
        QTest::addColumn<bool>("available");
        const QString twoCards = QStringLiteral(" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                                "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                                " 1 [NVidia         ]: HDA-Intel - HDA NVidia\n"
                                                "                      HDA NVidia at 0xf7080000 irq 17\n");
        QTest::newRow("no sound driver, no server") << QString() << false << QString() << false;
        QTest::newRow("driver without cards")
            << QStringLiteral("--- no soundcards ---\n") << false << QString() << false;
        QTest::newRow("a sound card") << twoCards << false << QString() << true;
        QTest::newRow("a sound server's socket") << QString() << true << QString() << true;
        QTest::newRow("a sound server named") << QString() << false << QStringLiteral("tcp:10.0.0.2") << true;
        // Two spaces count as no name, so this row has the same answer as the rows that name no
        // server.
        QTest::newRow("a blank server name")
            << QStringLiteral("--- no soundcards ---") << false << QStringLiteral("  ") << false;
        // The first line has a number without a bracketed name, the second a bracketed name
        // without a number. A card needs more than either half.
        QTest::newRow("text that only looks like a card")
            << QStringLiteral("0 cards\n[none]\n") << false << QString() << false;
    }
    void available()
    {
        QFETCH(QString, cards);
        QFETCH(bool, pulseSocket);
        QFETCH(QString, pulseServer);
        QFETCH(bool, available);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // An ordinary empty file stands in for the socket. Its folder is made first, since opening
        // a file for writing does not create missing folders.
        if (pulseSocket) {
            QVERIFY(QDir(runtime.path()).mkpath(QStringLiteral("pulse")));
            QFile socket(runtime.filePath(QStringLiteral("pulse/native")));
            QVERIFY(socket.open(QIODevice::WriteOnly));
        }
        // Rows without a socket are asked a second time with a null folder path and must give the
        // same answer. The socket row is left out, as its answer depends on the folder.
        QCOMPARE(SoundOutput::available(cards, runtime.path(), pulseServer), available);
        // no runtime folder at all
        if (!pulseSocket)
            QCOMPARE(SoundOutput::available(cards, QString(), pulseServer), available);
    }
};

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "test_sound_output.moc"
