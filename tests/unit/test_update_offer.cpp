// The update offer and the download dialog against the demo update server: the offer's
// texts and actions (Enter chooses the download, a long version is cut short), "Later"
// without traffic, one offer at a time, the download dialog's texts and bar for known and
// unknown sizes and every failure (tampered and replayed installers among them), the
// failure text naming the installer that is kept, Cancel / Esc / the window's close button
// stopping a download that never ends, the floor rate, and a screen closed while a check or
// a download is under way.
#include "demo_services.h"
#include "demo_signer.h"
#include "platform/settings.h"
#include "screens/update_offer.h"
#include "services/app_update_service.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "widgets/store_download_dialog.h"
#include "widgets/update_offer_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWindow>
#include <QKeySequence>
#include <QRegularExpression>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class AppUpdateServiceTestAccess {
public:
    static AppUpdateService::Limits& limits() { return AppUpdateService::_limits(); }
};

namespace {

// The download folders in the temporary folder.
QStringList downloadFolders()
{
    return QDir(QDir::tempPath()).entryList({"veldo-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

QList<UpdateOfferDialog*> openOffers(QWidget* parent)
{
    QList<UpdateOfferDialog*> out;
    for (UpdateOfferDialog* d : parent->findChildren<UpdateOfferDialog*>())
        if (d->isVisible())
            out << d;
    return out;
}

QList<StoreDownloadDialog*> openDownloads(QWidget* parent)
{
    QList<StoreDownloadDialog*> out;
    for (StoreDownloadDialog* d : parent->findChildren<StoreDownloadDialog*>())
        if (d->isVisible())
            out << d;
    return out;
}

// What a download dialog showed, in order.
struct Shown {
    QStringList texts;      // each new status text
    QList<double> progress; // each bar change (-1: indeterminate)
};

} // namespace

class TestUpdateOffer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_temp;
    QByteArray m_savedTmp;
    std::unique_ptr<TempEnv> m_env;
    std::unique_ptr<DemoServices> m_demo;
    std::unique_ptr<QWidget> m_screen;
    QStringList m_opened;

    int checks() const { return m_demo->requestCount("/api/app-update"); }
    AppUpdateInfo demoInfo(const QString& url = QString()) const
    {
        return {DemoServices::offeredVersion(), url.isEmpty() ? m_demo->installerUrl() : url, std::nullopt};
    }
    // Opens a download dialog over the screen and records what it shows until it ends.
    StoreDownloadDialog* startDownload(const AppUpdateInfo& info, Shown* shown)
    {
        auto* dialog = new StoreDownloadDialog(info, m_screen.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &StoreDownloadDialog::statusTextChanged, this,
                [shown](const QString& t) { shown->texts << t; });
        connect(dialog, &StoreDownloadDialog::progressChanged, this, [shown](double p) { shown->progress << p; });
        dialog->open();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }
    void cleanupTestCase() { qputenv("TMPDIR", m_savedTmp); }
    void init()
    {
        m_env = std::make_unique<TempEnv>();
        m_demo = std::make_unique<DemoServices>();
        m_demo->setFfmpegProgram(QString());
        m_demo->setDataDir(m_env->path() + "/demo");
        QVERIFY(m_demo->listen(0));
        QVERIFY(m_demo->writeSettingsFile(m_env->settingsFile()));
        Settings::reload();
        m_opened.clear();
        AppUpdateService::setFileOpener([this](const QString& path) {
            m_opened << path;
            return QString();
        });
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(900, 650);
        m_screen->show();
        AppUpdateServiceTestAccess::limits() = {};
        for (const QString& folder : downloadFolders())
            QDir(QDir(QDir::tempPath()).filePath(folder)).removeRecursively();
    }
    void cleanup()
    {
        m_screen.reset();
        QTRY_VERIFY(!UpdateOffer::isBusy());
        AppUpdateService::setFileOpener({});
        m_demo.reset();
        m_env.reset();
    }

    void offerTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<QString>("shownNotes"); // empty: the notes are not shown
        QTest::newRow("no notes") << std::optional<QString>() << "";
        QTest::newRow("notes, trimmed") << std::optional<QString>("  Faster start-up.\nFixes.  ")
                                        << "Faster start-up.\nFixes.";
        QTest::newRow("blank notes") << std::optional<QString>("   ") << "";
        QTest::newRow("markup stays text") << std::optional<QString>("<b>bold</b>") << "<b>bold</b>";
    }
    void offerTexts()
    {
        QFETCH(std::optional<QString>, notes);
        QFETCH(QString, shownNotes);
        UpdateOfferDialog dialog({"1.0.2", "https://h/s.exe", notes}, m_screen.get());
        dialog.open();
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Update available"));
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("Update available"));
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Version 1.0.2 is available on the app store."));
        QCOMPARE(dialog.notesLabel()->isVisible(), !shownNotes.isEmpty());
        if (!shownNotes.isEmpty()) {
            QCOMPARE(dialog.notesLabel()->text(), shownNotes);
            QCOMPARE(dialog.notesLabel()->textFormat(), Qt::PlainText);
            QCOMPARE(dialog.notesLabel()->y() - (dialog.messageLabel()->y() + dialog.messageLabel()->height()), 12);
        }
        // "Later", then "Download & install"
        QCOMPARE(dialog.laterButton()->text(), QStringLiteral("Later"));
        // as shown: "&&" is a lone "&" on a button, and no letter is taken for a shortcut
        QCOMPARE(dialog.downloadButton()->text().replace("&&", "&"), QStringLiteral("Download & install"));
        QVERIFY(QKeySequence::mnemonic(dialog.downloadButton()->text()).isEmpty());
        QVERIFY(dialog.laterButton()->mapTo(&dialog, QPoint()).x()
                < dialog.downloadButton()->mapTo(&dialog, QPoint()).x());
    }

    void laterPostponesWithoutTraffic()
    {
        runTask(UpdateOffer::maybeOffer(m_screen.get()));
        QCOMPARE(checks(), 1);
        QList<UpdateOfferDialog*> offers = openOffers(m_screen.get());
        QCOMPARE(offers.size(), 1);
        QCOMPARE(offers.first()->notesLabel()->text(),
                 QStringLiteral("Faster start-up.\nLive channels remember the last category."));
        const int requests = int(m_demo->requests().size());
        QTest::mouseClick(offers.first()->laterButton(), Qt::LeftButton);
        QVERIFY(openOffers(m_screen.get()).isEmpty());
        QVERIFY(!UpdateOffer::isBusy());
        QCOMPARE(int(m_demo->requests().size()), requests); // nothing was asked for
        QVERIFY(openDownloads(m_screen.get()).isEmpty());
        // the next moment brings a fresh check and the offer again
        runTask(UpdateOffer::maybeOffer(m_screen.get()));
        QCOMPARE(checks(), 2);
        QCOMPARE(openOffers(m_screen.get()).size(), 1);
    }

    void nothingToOffer_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("up to date") << "up-to-date";
        QTest::newRow("not successful") << "not-successful";
        QTest::newRow("bad address") << "bad-url";
        QTest::newRow("404") << "not-found";
        QTest::newRow("not JSON") << "not-json";
    }
    void nothingToOffer()
    {
        QFETCH(QString, mode);
        m_demo->failures().setUpdateMode(*DemoFailures::updateModeFromName(mode));
        LogCapture log;
        runTask(UpdateOffer::maybeOffer(m_screen.get()));
        QCOMPARE(checks(), 1);
        QVERIFY(openOffers(m_screen.get()).isEmpty());
        QVERIFY(!UpdateOffer::isBusy());
        QVERIFY(log.lines().size() >= 4); // the check said why
    }

    void oneOfferAtATime()
    {
        // a second run while the first check is under way, then while its offer is open,
        // then while its download runs: none of them opens another dialog or asks again
        m_demo->failures().setStall(true, "/downloads/");
        QCoro::Task<void> first = UpdateOffer::maybeOffer(m_screen.get());
        QVERIFY(UpdateOffer::isBusy());
        runTask(UpdateOffer::maybeOffer(m_screen.get()));
        runTask(std::move(first));
        QCOMPARE(checks(), 1);
        QCOMPARE(openOffers(m_screen.get()).size(), 1);

        runTask(UpdateOffer::maybeOffer(m_screen.get()));
        QCOMPARE(checks(), 1);
        QCOMPARE(openOffers(m_screen.get()).size(), 1);

        QTest::mouseClick(openOffers(m_screen.get()).first()->downloadButton(), Qt::LeftButton);
        QVERIFY(openOffers(m_screen.get()).isEmpty());
        QCOMPARE(openDownloads(m_screen.get()).size(), 1);
        QTRY_COMPARE(m_demo->failures().stalledCount(), 1);
        runTask(UpdateOffer::maybeOffer(m_screen.get()));
        QCOMPARE(checks(), 1);
        QVERIFY(openOffers(m_screen.get()).isEmpty());
        QCOMPARE(openDownloads(m_screen.get()).size(), 1);

        // the screen goes: so does the download
        LogCapture log;
        m_screen.reset();
        QTRY_COMPARE(log.lines().size(), 1);
        QVERIFY(!UpdateOffer::isBusy());
    }

    void download_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("path"); // of the installer (empty: the offered one)
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("knownSize");
        QTest::addColumn<QString>("logStart"); // empty: no line
        QTest::newRow("signed, known size") << "newer"
                                            << "" << true << true << "";
        QTest::newRow("signed, no length") << "no-length"
                                           << "" << true << false << "";
        QTest::newRow("wrong signature")
            << "bad-signature"
            << "" << false << true
            << "[AppUpdate] installer not opened, signature check failed: the signature does not match";
        QTest::newRow("tampered installer")
            << "tampered"
            << "" << false << true
            << "[AppUpdate] installer not opened, signature check failed: the signature does not match the file";
        QTest::newRow("replayed older installer")
            << "replayed"
            << "" << false << true
            << "[AppUpdate] installer not opened, signature check failed: the signature is not of version 1.0.2";
        QTest::newRow("cut mid-download") << "cut-download"
                                          << "" << false << true << "[AppUpdate] download/install: ClientException: ";
        QTest::newRow("404") << "newer"
                             << "/downloads/missing.exe" << false << false << "[AppUpdate] download HTTP 404";
    }
    void download()
    {
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(bool, installed);
        QFETCH(bool, knownSize);
        QFETCH(QString, logStart);
        m_demo->failures().setUpdateMode(*DemoFailures::updateModeFromName(mode));
        LogCapture log;
        Shown shown;
        StoreDownloadDialog* dialog = startDownload(demoInfo(path.isEmpty() ? QString() : m_demo->baseUrl() + path),
                                                    &shown);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("App update"));
        QCOMPARE(dialog->statusText(), QStringLiteral("Downloading…"));
        QCOMPARE(dialog->progressBar()->maximum(), 0); // indeterminate until a size is known
        QVERIFY(!dialog->okButton()->isVisible());
        QSignalSpy finished(dialog, &StoreDownloadDialog::runFinished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), installed);

        // the end: the outcome, no bar, and "OK"
        QCOMPARE(dialog->isFinished(), true);
        QCOMPARE(dialog->hasFailed(), !installed);
        // (no earlier installer is kept: the failure text points at no file)
        QCOMPARE(dialog->statusText(),
                 installed ? StoreDownloadDialog::successText() : StoreDownloadDialog::failureTextWithoutFile());
        QCOMPARE(shown.texts.last(), dialog->statusText());
        QVERIFY(!dialog->progressBar()->isVisible());
        QVERIFY(dialog->okButton()->isVisible());
        // the longer outcome texts are shown whole
        QLabel* status = dialog->statusLabel();
        QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
        QCOMPARE(m_opened.size(), installed ? 1 : 0);
        if (logStart.isEmpty())
            QCOMPARE(log.lines(), QStringList());
        else
            QVERIFY2(log.lines().size() == 1 && log.lines().first().startsWith(logStart),
                     qPrintable(log.lines().join('\n')));

        const QStringList during = shown.texts.mid(0, shown.texts.size() - 1);
        // "Opening installer…" comes once the whole body is there, never before
        const bool wholeBody = installed || mode == "bad-signature" || mode == "tampered" || mode == "replayed";
        QCOMPARE(during.contains(QStringLiteral("Opening installer…")), wholeBody);
        if (wholeBody)
            QCOMPARE(during.last(), QStringLiteral("Opening installer…"));
        if (knownSize) {
            // a rising whole percentage, then "Opening installer…" once all bytes are there
            QVERIFY(!during.isEmpty());
            int last = -1;
            for (const QString& text : during) {
                if (text == QStringLiteral("Opening installer…"))
                    break;
                QVERIFY2(QRegularExpression("^Downloading… (\\d{1,3})%$").match(text).hasMatch(), qPrintable(text));
                const int percent = text.mid(13).chopped(1).toInt();
                QVERIFY(percent > last);
                last = percent;
            }
            QVERIFY(last > 0);
            QVERIFY(!shown.progress.contains(-1.0));
        } else if (!path.isEmpty()) {
            QCOMPARE(during, QStringList()); // a 404 shows no progress
        } else {
            // no size: the bar stays indeterminate and the text unchanged until the body ends
            QVERIFY(shown.progress.size() >= 2);
            QCOMPARE(shown.progress.last(), 1.0);
            QCOMPARE(QSet<double>(shown.progress.begin(), shown.progress.end() - 1), QSet<double>{-1.0});
            QCOMPARE(during, QStringList{QStringLiteral("Opening installer…")});
        }

        // "OK" closes it
        QPointer<StoreDownloadDialog> alive(dialog);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QTRY_VERIFY(!alive);
    }

    void enterChoosesDownload_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("laterFocused");
        QTest::addColumn<bool>("download"); // "Download & install" chosen (else "Later")
        QTest::newRow("Return") << int(Qt::Key_Return) << false << true;
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << false << true;
        QTest::newRow("Return on a focused Later") << int(Qt::Key_Return) << true << false;
    }
    void enterChoosesDownload()
    {
        // keys through the dialog's window, as the window system delivers them
        QFETCH(int, key);
        QFETCH(bool, laterFocused);
        QFETCH(bool, download);
        runTask(UpdateOffer::maybeOffer(m_screen.get()));
        QCOMPARE(openOffers(m_screen.get()).size(), 1);
        UpdateOfferDialog* offer = openOffers(m_screen.get()).first();
        QVERIFY(offer->downloadButton()->isDefault());
        QVERIFY(QTest::qWaitForWindowActive(offer));
        if (laterFocused) {
            offer->laterButton()->setFocus();
            QVERIFY(offer->laterButton()->hasFocus());
        }
        QTest::keyClick(offer->windowHandle(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(openOffers(m_screen.get()).isEmpty());
        QCOMPARE(openDownloads(m_screen.get()).size(), download ? 1 : 0);
        if (download)
            QTRY_COMPARE(m_opened.size(), 1);
    }

    void versionShown_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shown");
        const QString forty(40, QLatin1Char('7'));
        QTest::newRow("short") << "1.0.2"
                               << "1.0.2";
        QTest::newRow("40 characters: whole") << forty << forty;
        QTest::newRow("41 characters: cut") << forty + "8" << QString(39, QLatin1Char('7')) + QStringLiteral("…");
        QTest::newRow("200,000 characters: cut")
            << "1." + QString(200000, QLatin1Char('9')) << "1." + QString(37, QLatin1Char('9')) + QStringLiteral("…");
    }
    void versionShown()
    {
        // however long the version, the sentence is shown whole, the version cut short
        QFETCH(QString, version);
        QFETCH(QString, shown);
        UpdateOfferDialog dialog({version, "https://h/s.exe", std::nullopt}, m_screen.get());
        dialog.open();
        QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Version %1 is available on the app store.").arg(shown));
        QLabel* message = dialog.messageLabel();
        QTRY_VERIFY(message->height() >= message->heightForWidth(message->width()));
        QVERIFY(dialog.width() <= m_screen->width());
        QVERIFY(message->width() <= dialog.width());
    }

    void cancelWhileRunning_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("the window's close button") << "close";
    }
    void cancelWhileRunning()
    {
        // a download that never ends (10 GiB promised, 4 KiB every 0.2 s): Cancel, Esc and
        // the window's close button stop it, delete the part and close the dialog
        m_demo->failures().setUpdateMode(DemoFailures::UpdateMode::EndlessDownload);
        QFETCH(QString, how);
        Shown shown;
        QPointer<StoreDownloadDialog> dialog = startDownload(demoInfo(), &shown);
        QVERIFY(dialog->cancelButton()->isVisible());
        QVERIFY(!dialog->okButton()->isVisible());
        QTRY_VERIFY(!shown.progress.isEmpty());
        QCOMPARE(dialog->statusText(), QStringLiteral("Downloading… 0%"));
        QCOMPARE(downloadFolders().size(), 1);
        const QString part =
            QDir(QDir(QDir::tempPath()).filePath(downloadFolders().first())).filePath("VELDO+_Update.exe");
        QTRY_VERIFY(QFileInfo(part).size() > 0); // (written through a buffer)
        QVERIFY(QTest::qWaitForWindowActive(dialog));

        LogCapture log;
        if (how == "cancel")
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (how == "esc")
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        else
            dialog->windowHandle()->close(); // as the window manager's close button asks
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(log.lines(), QStringList{"[AppUpdate] download cancelled"});
        QCOMPARE(downloadFolders(), QStringList());
        QVERIFY(!QFile::exists(part));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!UpdateOffer::isBusy());
    }

    void tooSlowFailsWithItsText()
    {
        // below the floor rate over its window the download fails (32 KiB/s over a minute by
        // default; shortened here)
        AppUpdateServiceTestAccess::limits().floorBytesPerSecond = 100 * 1024;
        AppUpdateServiceTestAccess::limits().floorWindowMs = 1000;
        m_demo->failures().setUpdateMode(DemoFailures::UpdateMode::EndlessDownload);
        LogCapture log;
        Shown shown;
        StoreDownloadDialog* dialog = startDownload(demoInfo(), &shown);
        QSignalSpy finished(dialog, &StoreDownloadDialog::runFinished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(dialog->statusText(), StoreDownloadDialog::failureTextWithoutFile());
        QVERIFY(dialog->okButton()->isVisible());
        QVERIFY(!dialog->cancelButton()->isVisible());
        QVERIFY2(log.lines().size() == 1, qPrintable(log.lines().join('\n')));
        QVERIFY2(log.lines().first().startsWith(
                     "[AppUpdate] download/install: ClientException: Fewer than 102400 bytes per second"),
                 qPrintable(log.lines().first()));
        QCOMPARE(downloadFolders(), QStringList());
    }

    void failureNamesTheKeptInstaller()
    {
        // an installer that passed its check stays through later failures, and the failure
        // text names it
        Shown shown;
        StoreDownloadDialog* first = startDownload(demoInfo(), &shown);
        QSignalSpy firstDone(first, &StoreDownloadDialog::runFinished);
        QVERIFY(firstDone.wait(30000));
        QCOMPARE(firstDone.first().first().toBool(), true);
        QCOMPARE(m_opened.size(), 1);
        const QString kept = m_opened.first();
        first->close();

        for (const char* mode : {"tampered", "replayed", "cut-download"}) {
            m_demo->failures().setUpdateMode(*DemoFailures::updateModeFromName(QString::fromLatin1(mode)));
            StoreDownloadDialog* next = startDownload(demoInfo(), &shown);
            QSignalSpy done(next, &StoreDownloadDialog::runFinished);
            QVERIFY(done.wait(30000));
            QCOMPARE(done.first().first().toBool(), false);
            QCOMPARE(next->statusText(), StoreDownloadDialog::failureText() + "\n\n" + QDir::toNativeSeparators(kept));
            QVERIFY2(QFile::exists(kept), mode);
            // the longest text, with the file's path, is shown whole
            QLabel* status = next->statusLabel();
            QTRY_VERIFY2(status->height() >= status->heightForWidth(status->width()), mode);
            QCOMPARE(downloadFolders().size(), 1);
            next->close();
        }
    }

    void screenClosedDuringCheck()
    {
        // the answer comes after the screen has gone: nothing is shown, nothing breaks
        m_demo->failures().setDelayMs(200, "/api/app-update");
        QCoro::Task<void> run = UpdateOffer::maybeOffer(m_screen.get());
        QTRY_COMPARE(checks(), 1);
        m_screen.reset();
        runTask(std::move(run));
        QVERIFY(!UpdateOffer::isBusy());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<UpdateOfferDialog*>(w));
    }
};

QTEST_MAIN(TestUpdateOffer)
#include "test_update_offer.moc"
