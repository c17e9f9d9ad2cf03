// The settings the viewer makes in the app: the settings file written atomically (or the
// override file when it cannot be), the catalogue keys in the credential store's fallback
// file, the key check, the viewer's playlists merged in Live TV, and every bad input the
// page refuses with a message, losing nothing already saved.

#include "demo_services.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/settings_writer.h"
#include "screens/home_screen.h"
#include "screens/iptv_screen.h"
#include "screens/main_screen.h"
#include "screens/settings_screen.h"
#include "services/catalogue_key_check.h"
#include "services/guide_service.h"
#include "services/playlist_sources.h"
#include "support/screen_fixture.h"
#include "support/task_runner.h"
#include "widgets/category_row.h"
#include "widgets/notice.h"
#include "widgets/welcome_panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A JSON playlist of channels named `names`, in group `group`.
QByteArray jsonPlaylist(const QStringList& names, const QString& group = QStringLiteral("News"))
{
    QJsonArray entries;
    for (const QString& name : names) {
        entries.append(
            QJsonObject{{QStringLiteral("Title"), name},
                        {QStringLiteral("SubCategory"), group},
                        {QStringLiteral("Servers"),
                         QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/") + name
                                                                            + QStringLiteral(".m3u8")}}}}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("Categories"),
                                      QJsonArray{QJsonObject{{QStringLiteral("Entries"), entries}}}}})
        .toJson(QJsonDocument::Compact);
}

// An M3U playlist of `count` channels ("Name 0", "Name 1", ...), or of the given names.
QByteArray m3u(const QStringList& names, int count = 0, const QByteArray& group = "Films")
{
    QByteArray text = "#EXTM3U\n";
    const int n = count ? count : int(names.size());
    text.reserve(n * 64);
    for (int i = 0; i < n; ++i) {
        const QByteArray name = count ? "Name " + QByteArray::number(i) : names.at(i).toUtf8();
        text += "#EXTINF:-1 group-title=\"" + group + "\"," + name + "\nhttp://127.0.0.1:9/live/"
                + QByteArray::number(i) + ".m3u8\n";
    }
    return text;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList namesOf(const QList<IPTVChannel>& channels)
{
    QStringList out;
    for (const IPTVChannel& c : channels)
        out << c.name;
    return out;
}

QStringList sourceNames()
{
    QStringList out;
    for (const PlaylistSources::Source& s : PlaylistSources::instance()->sources())
        out << s.name;
    return out;
}

// Presses the named button of a source's row on the settings page.
void pressInRow(SettingsScreen* page, const QString& id, const char* button)
{
    QWidget* row = page->sourceRow(id);
    QVERIFY2(row, qPrintable(id));
    auto* b = row->findChild<QPushButton*>(QLatin1String(button));
    QVERIFY2(b, button);
    b->click();
}

QString statusOf(SettingsScreen* page, const QString& id)
{
    QWidget* row = page->sourceRow(id);
    auto* label = row ? row->findChild<QLabel*>(QStringLiteral("statusText")) : nullptr;
    return label ? label->text() : QString();
}

// Makes a file that cannot be written, for as long as it lives: read-only, and for a
// privileged user (whom a file's mode does not stop) immutable.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(QString path) : m_path(std::move(path))
    {
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::geteuid() == 0)
            m_immutable = setImmutable(true);
    }
    ~ReadOnlyFile()
    {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    // True when a write to it really fails here.
    bool holds() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) != 0; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    QString m_path;
    bool m_immutable = false;
};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

} // namespace

class TestSettingsSources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // no session bus, so no credential store answers: the fallback file is used
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veldo-test-bus");
        SecretStore::setTimeoutMs(5000);
    }

    // A change is written into the settings file the app reads, or, where that file
    // cannot be written (read-only, not in the settings format), into the per-user
    // override file read on top of it; the settings file itself is left as it was, and a
    // restart reads the change back.
    void settingsFileWritten_data()
    {
        QTest::addColumn<QByteArray>("fileText");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("toOverride");
        QTest::addColumn<QString>("message");
        QTest::newRow("writable file") << QByteArray("[about]\ncopyright=Ours\n") << false << false << QString();
        QTest::newRow("read-only file") << QByteArray("[about]\ncopyright=Ours\n") << true << true << "is read-only";
        QTest::newRow("damaged file") << QByteArray("[about\ncopyright=Ours\n\x01\x02") << false << true
                                      << "is damaged";
    }
    void settingsFileWritten()
    {
        QFETCH(QByteArray, fileText);
        QFETCH(bool, readOnly);
        QFETCH(bool, toOverride);
        QFETCH(QString, message);
        const bool damaged = QTest::currentDataTag() == QByteArray("damaged file");
        TempEnv env;
        writeFile(env.settingsFile(), fileText);
        std::optional<ReadOnlyFile> locked;
        if (readOnly) {
            locked.emplace(env.settingsFile());
            QVERIFY(locked->holds());
        }
        Settings::reload();
        PlaylistSources::instance()->reload();
        const QString list = writeFile(env.path() + QStringLiteral("/mine.m3u"), m3u({"One"}));

        const QString error = PlaylistSources::instance()->add(list);
        QCOMPARE(error, QString());
        QVERIFY2(PlaylistSources::instance()->saveNote().contains(message),
                 qPrintable(PlaylistSources::instance()->saveNote()));
        // the page says so from the start
        SettingsScreen page;
        auto* fileNote = page.findChild<QLabel*>(QStringLiteral("settingsFileNote"));
        QVERIFY(fileNote);
        QCOMPARE(fileNote->text().contains(message), true);
        QCOMPARE(fileNote->isHidden(), message.isEmpty());
        QCOMPARE(PlaylistSources::instance()->saveNote().isEmpty(), message.isEmpty());
        QCOMPARE(QFileInfo::exists(Settings::overrideFilePath()), toOverride);
        if (toOverride)
            QCOMPARE(readBytes(env.settingsFile()), fileText);
        // the next start
        Settings::reload();
        PlaylistSources::instance()->reload();
        QCOMPARE(sourceNames(), QStringList{"mine"});
        QCOMPARE(PlaylistSources::instance()->sources().first().address, list);
        if (!damaged)
            QCOMPARE(Settings::get().copyright, QStringLiteral("Ours")); // the rest of the file stays
    }

    // Neither the settings file nor the override file can be written: the page says so,
    // and the values in use and on disk stay what they were.
    void nothingWritable()
    {
        TempEnv env;
        env.useServer(FixtureServer());
        const QByteArray before = readBytes(env.settingsFile());
        ReadOnlyFile locked(env.settingsFile());
        QVERIFY(locked.holds());
        // the override file's folder cannot be made: a plain file stands in its way
        QDir(env.configHome()).removeRecursively();
        writeFile(env.configHome(), "not a folder");
        Settings::reload();
        PlaylistSources::instance()->reload();
        const QStringList sources = sourceNames();

        auto* page = new SettingsScreen;
        std::unique_ptr<SettingsScreen> owner(page);
        page->openAddForm(QStringLiteral("https://example.com/list.m3u"));
        QTest::keyClick(page->addressField(), Qt::Key_Return);
        QVERIFY(page->sourcesMessage()->text().startsWith(QStringLiteral("Not saved: ")));
        QCOMPARE(page->addressField()->text(), QStringLiteral("https://example.com/list.m3u")); // kept to try again
        QCOMPARE(sourceNames(), sources);
        QCOMPARE(readBytes(env.settingsFile()), before);

        QLineEdit* ua = page->playerField(QStringLiteral("native_player/user_agent"));
        ua->setText(QStringLiteral("Agent/2"));
        ua->setModified(true);
        emit ua->editingFinished();
        QVERIFY(page->playerMessage()->text().startsWith(QStringLiteral("Not saved: ")));
        QCOMPARE(Settings::get().userAgent, QString());
        QFile::remove(env.configHome());
    }

    // No credential store answers here: the keys go to the fallback file, which only the
    // user may read, the page says where they are, and a restart reads them back. Keys
    // from the settings file work while the viewer has stored none.
    void keysInFallbackFile()
    {
        TempEnv env;
        env.useServer(FixtureServer());
        QCOMPARE(Settings::get().apiKeys, TempEnv::testApiKeys()); // the file's
        const QStringList mine = {QStringLiteral("0123456789abcdef0123456789abcd01"),
                                  QStringLiteral("0123456789abcdef0123456789abcd02")};
        const SecretStore::Result saved = runTask(SecretStore::saveKeys(mine));
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QCOMPARE(saved.where, SecretStore::Where::File);
        QVERIFY(saved.message.startsWith(QStringLiteral("No credential store answered")));
        QCOMPARE(modeOf(SecretStore::fallbackFilePath()), mode_t(0600));

        const SecretStore::Result loaded = runTask(SecretStore::loadKeys());
        QCOMPARE(loaded.keys, mine);
        QCOMPARE(loaded.where, SecretStore::Where::File);
        Settings::setStoredApiKeys(loaded.keys);
        QCOMPARE(Settings::get().apiKeys, mine);
        Settings::reload(); // the settings file read again: the stored keys stay in use
        QCOMPARE(Settings::get().apiKeys, mine);

        // the page shows where they are and only their last four characters
        auto* page = new SettingsScreen;
        std::unique_ptr<SettingsScreen> owner(page);
        QVERIFY(page->keyStoreText()->text().contains(QDir::toNativeSeparators(SecretStore::fallbackFilePath())));
        QCOMPARE(page->shownKeys().mid(0, 3), (QStringList{"••••cd01", "••••cd02", "no key"}));

        // all removed: the file goes, and the settings file's keys are in use again
        const SecretStore::Result cleared = runTask(SecretStore::saveKeys({}));
        QVERIFY(cleared.ok);
        QVERIFY(!QFileInfo::exists(SecretStore::fallbackFilePath()));
        Settings::setStoredApiKeys({});
        QCOMPARE(Settings::get().apiKeys, TempEnv::testApiKeys());
    }

    // A key typed on the page is saved at once (and Home told); one that cannot be a key
    // is refused with a message, and the keys already saved stay.
    void keysOnThePage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::newRow("a key") << "fedcba9876543210fedcba9876543210" << QString();
        QTest::newRow("with spaces") << "fedcba98 76543210"
                                     << "A key has no spaces";
        QTest::newRow("2 KB long") << QString(2048, QLatin1Char('a')) << "it is 2048 characters long";
        QTest::newRow("a control character") << "abc\x01"
                                                "def"
                                             << "letters, digits and signs only";
    }
    void keysOnThePage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TempEnv env;
        const QStringList before = {QStringLiteral("0123456789abcdef0123456789abcd01")};
        QVERIFY(runTask(SecretStore::saveKeys(before)).ok);
        Settings::setStoredApiKeys(before);
        QSignalSpy catalogueChanged(SettingsWriter::notifier(), &SettingsWriter::changed);

        auto* page = new SettingsScreen;
        std::unique_ptr<SettingsScreen> owner(page);
        QSignalSpy saved(page, &SettingsScreen::keysSaved);
        page->keyField(1)->setText(typed);
        QTest::keyClick(page->keyField(1), Qt::Key_Return);
        if (message.isEmpty()) {
            QTRY_COMPARE(saved.count(), 1);
            QCOMPARE(Settings::get().apiKeys, before + QStringList{typed});
            QCOMPARE(runTask(SecretStore::loadKeys()).keys, before + QStringList{typed});
            QCOMPARE(catalogueChanged.count(), 1);
            QCOMPARE(page->keyLabel(1)->text(), QStringLiteral("••••") + typed.right(4));
            QCOMPARE(page->keyField(1)->text(), QString()); // never left on screen
        } else {
            QVERIFY2(page->catalogueMessage()->text().contains(message), qPrintable(page->catalogueMessage()->text()));
            QCOMPARE(saved.count(), 0);
            QCOMPARE(Settings::get().apiKeys, before);
            QCOMPARE(runTask(SecretStore::loadKeys()).keys, before);
            QCOMPARE(catalogueChanged.count(), 0);
        }
        QVERIFY(!page->catalogueMessage()->text().contains(typed));
    }

    // "Check" asks the catalogue once and says what it answered; the key is never in the text.
    void keyCheck_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<bool>("works");
        QTest::addColumn<QString>("text");
        QTest::newRow("200") << CannedReply::json(R"({"images":{}})") << true << "Key works";
        QTest::newRow("401") << CannedReply::fixture(QStringLiteral("invalid-api-key.json"), 401) << false
                             << "The catalogue refused the key (401): Invalid API key";
        QTest::newRow("no connection") << CannedReply() << false << "No connection to the catalogue";
    }
    void keyCheck()
    {
        QFETCH(CannedReply, reply);
        QFETCH(bool, works);
        QFETCH(QString, text);
        const bool reachable = works || reply.status != 200;
        FixtureServer server;
        TempEnv env;
        env.useServer(server);
        server.route(QStringLiteral("/3/configuration"), reply);
        if (!reachable) {
            // a port nobody listens on
            auto gone = std::make_unique<FixtureServer>();
            env.setSetting(QStringLiteral("catalogue/api_base"), gone->baseUrl());
        }
        const QString key = QStringLiteral("0123456789abcdef0123456789abcd77");

        auto* page = new SettingsScreen;
        std::unique_ptr<SettingsScreen> owner(page);
        QSignalSpy checked(page, &SettingsScreen::keyChecked);
        page->keyField(0)->setText(key);
        page->checkButton(0)->click();
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 20000);
        const QString shown = page->keyResult(0)->text();
        QVERIFY2(shown.startsWith(QStringLiteral("••••cd77: ") + text), qPrintable(shown));
        QVERIFY(!shown.contains(key));
        QCOMPARE(server.requestsTo(QStringLiteral("/3/configuration")).size(), reachable ? 1 : 0);
        if (reachable)
            QCOMPARE(server.requestsTo(QStringLiteral("/3/configuration")).first().value(QStringLiteral("api_key")),
                     key);
        // checking saves nothing
        QCOMPARE(Settings::storedApiKeys(), QStringList());
        const CatalogueKey::Answer answer = runTask(CatalogueKey::check(Settings::get().apiBase, key));
        QCOMPARE(answer.works, works);
    }

    // The settings' playlist is the first source; one added by address (typed, then
    // Enter) and one from a file join it; Live TV shows them merged with a chip per
    // playlist; a removal is undone; a restart finds everything as it was.
    void sourcesMerged()
    {
        ScreenFixture f;
        f.server.route(QStringLiteral("/dralven.json"), CannedReply::json(jsonPlaylist({"First A", "First B"})));
        f.server.route(QStringLiteral("/more.m3u"), CannedReply::html(m3u({"Second A"})));
        const QString file = writeFile(f.env.path() + QStringLiteral("/local list.m3u8"), m3u({"Third A", "Third B"}));
        auto* live = f.show(new IPTVScreen);
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"First A", "First B"}));
        QVERIFY(live->sourceRow()->isHidden() || !live->sourceRow()->isVisible()); // one playlist: no chips

        SettingsScreen* page = SettingsScreen::open(live);
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        page->openAddButton()->click();
        QVERIFY(page->addForm()->isVisible());
        QCOMPARE(QApplication::focusWidget(), page->addressField());
        QTest::keyClicks(page->addressField(), f.server.url(QStringLiteral("/more.m3u")));
        QSignalSpy shown(live, &IPTVScreen::channelsShown);
        QTest::keyClick(page->addressField(), Qt::Key_Return);
        QCOMPARE(page->sourcesMessage()->text(), QStringLiteral("Added more; its channels are loading."));
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"First A", "First B", "Second A"}));
        QTRY_COMPARE(page->sourcesMessage()->text(), QStringLiteral("Added more: 1 channel"));

        page->openAddButton()->click();
        page->chooseFileButton()->click();
        auto* dialog = page->findChild<QFileDialog*>(QStringLiteral("playlistFileDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->nameFilters().first().contains(QStringLiteral("*.m3u8")));
        emit dialog->fileSelected(file);
        dialog->close();
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"First A", "First B", "Second A", "Third A", "Third B"}));
        QCOMPARE(sourceNames(), (QStringList{"Playlist", "more", "local list"}));
        const QString fileId = PlaylistSources::instance()->sources().at(2).id;
        QTRY_COMPARE(statusOf(page, fileId).left(10), QStringLiteral("2 channels"));

        // a chip per playlist
        QCOMPARE(live->sourceRow()->labels(),
                 (QStringList{IPTVScreen::allSourcesLabel, "Playlist", "more", "local list"}));
        emit live->sourceRow()->chipClicked(3, QStringLiteral("local list"));
        QCOMPARE(namesOf(live->visibleChannels()), (QStringList{"Third A", "Third B"}));
        live->searchField()->setText(QStringLiteral("b"));
        QCOMPARE(namesOf(live->visibleChannels()), (QStringList{"Third B"}));
        live->searchField()->clear();
        emit live->sourceRow()->chipClicked(0, IPTVScreen::allSourcesLabel);
        QCOMPARE(live->visibleChannels().size(), 5);

        // moved up, renamed
        pressInRow(page, fileId, "upButton");
        QCOMPARE(sourceNames(), (QStringList{"Playlist", "local list", "more"}));
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"First A", "First B", "Third A", "Third B", "Second A"}));
        auto* name = page->sourceRow(fileId)->findChild<QLineEdit*>(QStringLiteral("nameField"));
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Films"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(sourceNames(), (QStringList{"Playlist", "Films", "more"}));
        QCOMPARE(live->sourceRow()->labels().at(2), QStringLiteral("Films"));

        // removed, then undone
        const QString firstId = PlaylistSources::settingsSourceId;
        pressInRow(page, firstId, "removeButton");
        QCOMPARE(sourceNames(), (QStringList{"Films", "more"}));
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"Third A", "Third B", "Second A"}));
        Notice* undo = Notice::current(page);
        QVERIFY(undo);
        QCOMPARE(undo->actionLabel(), QStringLiteral("Undo"));
        const int requestsBefore = int(f.server.requestsTo(QStringLiteral("/dralven.json")).size());
        undo->trigger();
        QCOMPARE(sourceNames(), (QStringList{"Playlist", "Films", "more"}));
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"First A", "First B", "Third A", "Third B", "Second A"}));
        // only the playlist that came back was loaded again
        QCOMPARE(f.server.requestsTo(QStringLiteral("/dralven.json")).size(), requestsBefore + 1);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/more.m3u")).size(), 1);

        // the next start: the same playlists, names and order, each from its own copy offline
        f.navigator()->pop();
        Settings::reload();
        PlaylistSources::instance()->reload();
        QCOMPARE(sourceNames(), (QStringList{"Playlist", "Films", "more"}));
        f.goOffline();
        auto* again = new IPTVScreen;
        std::unique_ptr<IPTVScreen> owner(again);
        QTRY_VERIFY(!again->isLoading());
        QTRY_COMPARE(namesOf(again->channels()), (QStringList{"First A", "First B", "Third A", "Third B", "Second A"}));
    }

    // A playlist that fails (the server's 404, a file that is not a playlist, 500,000
    // entries) says why in its row and costs only its own channels: the others stay in
    // Live TV, and its own last copy stays on disk. An address that is neither http(s)
    // nor a readable file is refused in the form, and nothing is added.
    void badSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << "404"
                             << "The server answered 404";
        QTest::newRow("not a playlist") << "text file"
                                        << "Not a playlist";
        QTest::newRow("500,000 entries") << "huge"
                                         << "Too large: 500,000 channels (at most 300,000 per playlist)";
        QTest::newRow("not http(s)") << "ftp"
                                     << "Give an http:// or https:// address";
        QTest::newRow("no such file") << "missing"
                                      << "neither an http(s) address nor a file";
        QTest::newRow("a folder, not a file") << "folder"
                                              << "cannot be read";
        QTest::newRow("already listed") << "twice"
                                        << "already in the list";
    }
    void badSources()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        ScreenFixture f;
        f.server.route(QStringLiteral("/dralven.json"), CannedReply::json(jsonPlaylist({"Good One"})));
        f.server.route(QStringLiteral("/gone.m3u"), CannedReply::html("Not Found", 404));
        f.server.route(QStringLiteral("/huge.m3u"), CannedReply::html(m3u({}, 500000)));
        auto* live = f.show(new IPTVScreen);
        QTRY_COMPARE(namesOf(live->channels()), QStringList{"Good One"});
        const QString storedCopy = Preferences::filePathIn(Preferences::folderPath(), QStringLiteral("iptv_cache"));
        const QByteArray copyBefore = readBytes(storedCopy);
        QVERIFY(!copyBefore.isEmpty());

        QString address;
        if (kind == QLatin1String("404"))
            address = f.server.url(QStringLiteral("/gone.m3u"));
        else if (kind == QLatin1String("huge"))
            address = f.server.url(QStringLiteral("/huge.m3u"));
        else if (kind == QLatin1String("text file"))
            address = writeFile(f.env.path() + QStringLiteral("/notes.m3u"), "shopping: bread, milk\n");
        else if (kind == QLatin1String("ftp"))
            address = QStringLiteral("ftp://example.com/list.m3u");
        else if (kind == QLatin1String("missing"))
            address = f.env.path() + QStringLiteral("/nowhere.m3u");
        else if (kind == QLatin1String("folder")) {
            address = f.env.path() + QStringLiteral("/folder.m3u");
            QDir().mkpath(address);
        } else if (kind == QLatin1String("twice"))
            address = f.server.url(QStringLiteral("/dralven.json"));

        SettingsScreen* page = SettingsScreen::open(live);
        page->openAddForm();
        QTest::keyClicks(page->addressField(), address);
        QTest::keyClick(page->addressField(), Qt::Key_Return);
        const bool refusedInForm = kind == QLatin1String("ftp") || kind == QLatin1String("missing")
                                   || kind == QLatin1String("folder") || kind == QLatin1String("twice");
        if (refusedInForm) {
            QVERIFY2(page->sourcesMessage()->text().contains(message), qPrintable(page->sourcesMessage()->text()));
            QCOMPARE(page->addressField()->text(), address); // left to be mended
            QCOMPARE(sourceNames(), QStringList{"Playlist"});
        } else {
            QCOMPARE(sourceNames().size(), 2);
            const QString id = PlaylistSources::instance()->sources().at(1).id;
            QTRY_VERIFY_WITH_TIMEOUT(statusOf(page, id).contains(message), 60000);
            QVERIFY(!PlaylistSources::instance()->sources().at(1).lastOk);
            QTRY_COMPARE(namesOf(live->channels()), QStringList{"Good One"});
            QCOMPARE(live->sourceRow()->labels().size(), 3);
            QVERIFY(
                !QFileInfo::exists(Preferences::filePathIn(Preferences::folderPath(), PlaylistSources::cacheKey(id))));
        }
        QCOMPARE(readBytes(storedCopy), copyBefore);
    }

    // Without a catalogue key Home welcomes the viewer instead of failing; "Try the demo"
    // shows only while the demo services answer. A key saved on the page fills Home, and
    // the catalogue tabs use it too.
    void welcomeUntilAKey()
    {
        ScreenFixture f;
        f.routeCatalogue();
        f.env.setSetting(QStringLiteral("catalogue/api_keys"), QString());
        MainScreen* main = f.show(new MainScreen);
        auto* home = qobject_cast<HomeScreen*>(main->tabScreen(MainScreen::Tab::Home));
        QTRY_VERIFY(home->welcomePanel()->isVisible());
        // no demo services: their settings file is not there (nothing to wait for)
        QVERIFY(!QFileInfo::exists(Settings::demoFilePath()));
        QVERIFY(!home->welcomePanel()->demoButton()->isVisible());
        QVERIFY(!home->retryNotice());
        QVERIFY(f.server.requestsTo(QStringLiteral("/3/trending/all/day")).isEmpty());
        QWidget* moviesBefore = main->tabScreen(MainScreen::Tab::Movies);

        // the panel's button: the settings, at the key field
        home->welcomePanel()->settingsButton()->click();
        auto* page = qobject_cast<SettingsScreen*>(main->navigator()->top());
        QVERIFY(page);
        QTRY_COMPARE(QApplication::focusWidget(), page->keyField(0));
        const QString key = TempEnv::testApiKeys().at(2);
        QTest::keyClicks(page->keyField(0), key);
        QTest::keyClick(page->keyField(0), Qt::Key_Return);
        QTRY_VERIFY(home->welcomePanel()->isHidden());
        QTRY_VERIFY(home->trending() && !home->trending()->isEmpty());
        QCOMPARE(f.server.requestsTo(QStringLiteral("/3/trending/all/day")).last().value(QStringLiteral("api_key")),
                 key);
        QVERIFY(main->tabScreen(MainScreen::Tab::Movies) != moviesBefore);
    }

    void tryTheDemo()
    {
        ScreenFixture f;
        f.env.setSetting(QStringLiteral("catalogue/api_keys"), QString());
        f.env.setSetting(QStringLiteral("live/playlist_url"), QString());
        DemoServices demo;
        QVERIFY(demo.listen());
        QVERIFY(demo.writeSettingsFile(Settings::demoFilePath()));
        auto* home = f.show(new HomeScreen);
        QSignalSpy looked(home->welcomePanel(), &WelcomePanel::demoLookedFor);
        QTRY_COMPARE(looked.count(), 1);
        QCOMPARE(looked.first().first().toBool(), true);
        QVERIFY(home->welcomePanel()->demoButton()->isVisible());
        home->welcomePanel()->demoButton()->click();
        QTRY_VERIFY(home->highRated() && !home->highRated()->isEmpty());
        QVERIFY(home->welcomePanel()->isHidden());
        QCOMPARE(PlaylistSources::instance()->sources().size(), 1); // the demo's playlist
        // for this session only: the viewer's settings file names no key
        QCOMPARE(Settings::fromFile(f.env.settingsFile()).apiKeys, QStringList());
        QFile::remove(Settings::demoFilePath());
    }

    // A playlist file dropped on the window is offered as a new source: the settings page
    // with the file in the form, its address field focused; other files are not taken.
    void droppedFileOffered_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("offered");
        QTest::newRow(".m3u") << "list.m3u" << true;
        QTest::newRow(".M3U8") << "LIST.M3U8" << true;
        QTest::newRow("a picture") << "poster.png" << false;
    }
    void droppedFileOffered()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, offered);
        ScreenFixture f;
        const QString file = writeFile(f.env.path() + QLatin1Char('/') + fileName, m3u({"Dropped"}));
        MainScreen* main = f.show(new MainScreen);
        QVERIFY(f.activateWindow());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &enter);
        QCOMPARE(enter.isAccepted(), offered);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &drop);
        auto* page = qobject_cast<SettingsScreen*>(main->navigator()->top());
        QCOMPARE(page != nullptr, offered);
        if (!offered)
            return;
        QCOMPARE(page->addressField()->text(), file);
        QVERIFY(page->addForm()->isVisible());
        QCOMPARE(QApplication::focusWidget(), page->addressField());
        QTest::keyClick(page->addressField(), Qt::Key_Return);
        QCOMPARE(PlaylistSources::instance()->sources().last().address, file);
    }

    // "Refresh now" loads that playlist alone; a refresh that fails says so and keeps the
    // channels the playlist showed, and the next good one brings the new list.
    void refreshNow()
    {
        ScreenFixture f;
        f.server.route(QStringLiteral("/dralven.json"), CannedReply::json(jsonPlaylist({"Kept One"})));
        f.server.route(QStringLiteral("/other.m3u"), CannedReply::html(m3u({"Other One"})));
        QCOMPARE(PlaylistSources::instance()->add(f.server.url(QStringLiteral("/other.m3u"))), QString());
        auto* live = f.show(new IPTVScreen);
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"Kept One", "Other One"}));
        SettingsScreen* page = SettingsScreen::open(live);
        const QString id = PlaylistSources::settingsSourceId;

        f.server.route(QStringLiteral("/dralven.json"), CannedReply::json("{}", 500));
        pressInRow(page, id, "refreshButton");
        QTRY_VERIFY(statusOf(page, id).contains(QStringLiteral("The server answered 500")));
        QCOMPARE(namesOf(live->channels()), (QStringList{"Kept One", "Other One"}));
        QCOMPARE(f.server.requestsTo(QStringLiteral("/other.m3u")).size(), 1);

        f.server.route(QStringLiteral("/dralven.json"), CannedReply::json(jsonPlaylist({"New One", "New Two"})));
        pressInRow(page, id, "refreshButton");
        QTRY_COMPARE(namesOf(live->channels()), (QStringList{"New One", "New Two", "Other One"}));
        QTRY_VERIFY(statusOf(page, id).startsWith(QStringLiteral("2 channels · refreshed ")));
        QCOMPARE(f.server.requestsTo(QStringLiteral("/other.m3u")).size(), 1);
    }

    // Live TV without any playlist asks for one, and its button opens the form.
    void noSources()
    {
        ScreenFixture f;
        f.env.setSetting(QStringLiteral("live/playlist_url"), QString());
        auto* live = f.show(new IPTVScreen);
        QTRY_COMPARE(live->shownBody(), IPTVScreen::Body::NoSources);
        QVERIFY(live->addPlaylistButton()->isVisible());
        QSignalSpy asked(live, &IPTVScreen::addPlaylistRequested);
        live->addPlaylistButton()->click();
        QCOMPARE(asked.count(), 1);
        QVERIFY(f.server.requestsTo(QStringLiteral("/dralven.json")).isEmpty());

        // the first playlist added fills the page
        f.server.route(QStringLiteral("/first.json"), CannedReply::json(jsonPlaylist({"Now One"})));
        QCOMPARE(PlaylistSources::instance()->add(f.server.url(QStringLiteral("/first.json"))), QString());
        QTRY_COMPARE(live->shownBody(), IPTVScreen::Body::Grid);
        QCOMPARE(namesOf(live->channels()), QStringList{"Now One"});
    }

    // [live] guide_url and each playlist's guide address ([live_sources] guide_url) are
    // read; the viewer sets a playlist's on the page (an address that is not http(s) is
    // refused and nothing is saved), a restart reads it back, clearing it removes the key;
    // the page shows the guide's status line as it changes.
    void guideAddresses()
    {
        TempEnv env;
        // nothing answers on port 9: fetches fail at once
        const QString all = QStringLiteral("http://127.0.0.1:9/all.xml.gz");
        const QString two = QStringLiteral("http://127.0.0.1:9/two.xml");
        env.setSettings({{"live/guide_url", all},
                         {"live_sources/size", 2},
                         {"live_sources/1/id", "one"},
                         {"live_sources/1/name", "One"},
                         {"live_sources/1/address", "http://127.0.0.1:9/one.m3u"},
                         {"live_sources/2/id", "two"},
                         {"live_sources/2/name", "Two"},
                         {"live_sources/2/address", "http://127.0.0.1:9/two.m3u"},
                         {"live_sources/2/guide_url", two}});
        struct Reset {
            ~Reset() { GuideService::resetForTesting(); }
        } reset;
        QCOMPARE(Settings::get().guideUrl, all);
        QCOMPARE(Settings::get().liveSources.size(), 2);
        QCOMPARE(Settings::get().liveSources.at(1).guideAddress, two);
        QCOMPARE(PlaylistSources::instance()->source("one")->guideAddress, QString());
        QCOMPARE(PlaylistSources::instance()->source("two")->guideAddress, two);

        SettingsScreen page;
        auto guideField = [&page](const QString& id) {
            QWidget* row = page.sourceRow(id);
            return row ? row->findChild<QLineEdit*>(QStringLiteral("guideField")) : nullptr;
        };
        QVERIFY(guideField("one") && guideField("two"));
        QCOMPARE(guideField("one")->text(), QString());
        QCOMPARE(guideField("two")->text(), two);
        auto type = [&](const QString& id, const QString& text) {
            QLineEdit* field = guideField(id);
            QVERIFY(field);
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
            if (text.isEmpty())
                QTest::keyClick(field, Qt::Key_Delete);
            else
                QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Return);
        };

        type("one", QStringLiteral("ftp://127.0.0.1/one.xml"));
        QVERIFY2(page.sourcesMessage()->text().contains("http"), qPrintable(page.sourcesMessage()->text()));
        QCOMPARE(PlaylistSources::instance()->source("one")->guideAddress, QString());
        QVERIFY(!QSettings(env.settingsFile(), QSettings::IniFormat).contains("live_sources/1/guide_url"));
        // the refused address stays in the field, chosen, to be corrected
        QCOMPARE(guideField("one")->text(), QStringLiteral("ftp://127.0.0.1/one.xml"));
        QCOMPARE(guideField("one")->selectedText(), QStringLiteral("ftp://127.0.0.1/one.xml"));

        const QString mine = QStringLiteral("http://127.0.0.1:9/mine.xml");
        type("one", mine);
        QCOMPARE(PlaylistSources::instance()->source("one")->guideAddress, mine);
        QCOMPARE(QSettings(env.settingsFile(), QSettings::IniFormat).value("live_sources/1/guide_url").toString(),
                 mine);
        QCOMPARE(GuideService::instance()->addresses(), (QStringList{mine, two, all}));
        // the next start
        Settings::reload();
        PlaylistSources::instance()->reload();
        QCOMPARE(PlaylistSources::instance()->source("one")->guideAddress, mine);
        QCOMPARE(PlaylistSources::instance()->source("two")->guideAddress, two);

        type("two", QString());
        QCOMPARE(PlaylistSources::instance()->source("two")->guideAddress, QString());
        QVERIFY(!QSettings(env.settingsFile(), QSettings::IniFormat).contains("live_sources/2/guide_url"));
        QCOMPARE(QSettings(env.settingsFile(), QSettings::IniFormat).value("live_sources/2/address").toString(),
                 QStringLiteral("http://127.0.0.1:9/two.m3u"));

        // the status line follows the guide's: here every fetch fails, and it says which
        QTRY_VERIFY_WITH_TIMEOUT(GuideService::instance()->status().startsWith("Guide not read: "), 20000);
        QTRY_COMPARE(page.guideStatus()->text(), "Programme guide: " + GuideService::instance()->status());
        QVERIFY(page.guideStatus()->text().contains(mine));
    }
};

QTEST_MAIN(TestSettingsSources)
#include "test_settings_sources.moc"
