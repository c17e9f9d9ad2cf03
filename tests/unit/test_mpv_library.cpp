// The video player library's file names on each platform (the loader asks for them in
// order), and loading it here by the first of the Linux names.
#include "playback/mpv_library.h"

#include <QTest>

using Platform = MpvLibrary::Platform;
// Compares the library file names given for each platform, order included, with a table, then
// loads the real library and checks what the class reports before and after. Load state is read
// through static functions, so loadsHere() needs to be the first thing in this process that loads
// the library. Declaring the metatype lets a platform be a column of the table.
Q_DECLARE_METATYPE(MpvLibrary::Platform)

class TestMpvLibrary : public QObject {
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Linux") << Platform::Linux << QStringList{QStringLiteral("libmpv.so.2")};
        QTest::newRow("Windows") << Platform::Windows
                                 << QStringList{QStringLiteral("libmpv-2.dll"), QStringLiteral("mpv-2.dll")};
        QTest::newRow("macOS") << Platform::MacOS << QStringList{QStringLiteral("libmpv.2.dylib")};
    }
    void fileNames()
    {
        QFETCH(Platform, platform);
        QFETCH(QStringList, names);
        QCOMPARE(MpvLibrary::fileNames(platform), names);
    }

    void loadsHere()
    {
        QCOMPARE(MpvLibrary::currentPlatform(), Platform::Linux);
        QVERIFY(MpvLibrary::loadedFileName().isEmpty());
        QString error;
        const MpvLibrary* mpv = MpvLibrary::load(&error);
        QVERIFY2(mpv, qPrintable(error));
        QVERIFY(MpvLibrary::isLoaded());
        QCOMPARE(MpvLibrary::loadedFileName(), QStringLiteral("libmpv.so.2"));
        // The upper 16 bits hold the major version, so 0x20001 and 0x20003 both give 2: a
        // different minor version at run time passes, a different major one fails.
        QCOMPARE(mpv->clientApiVersion() >> 16, MPV_CLIENT_API_VERSION >> 16);
    }
};

QTEST_GUILESS_MAIN(TestMpvLibrary)
#include "test_mpv_library.moc"
