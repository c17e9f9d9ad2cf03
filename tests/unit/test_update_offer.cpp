// The update offer and the download dialog against the demo update server: the offer's
// texts and actions, "Later" without traffic, one offer at a time, the download dialog's
// texts and bar for known and unknown sizes and every failure, that it cannot be closed
// while it runs, and a screen closed while a check or a download is under way.
#include "demo_services.h"
#include "demo_signer.h"
#include "platform/settings.h"
#include "screens/update_offer.h"
#include "services/app_update_io.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "widgets/store_download_dialog.h"
#include "widgets/update_offer_dialog.h"

#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QRegularExpression>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
    QStringList texts;       // each new status text
    QList<double> progress;  // each bar change (-1: indeterminate)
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
        connect(dialog, &StoreDownloadDialog::statusTextChanged, this, [shown](const QString& t) { shown->texts << t; });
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
        QTest::newRow("notes, trimmed") << std::optional<QString>("  Faster start-up.\nFixes.  ") << "Faster start-up.\nFixes.";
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
        QVERIFY(dialog.laterButton()->mapTo(&dialog, QPoint()).x() < dialog.downloadButton()->mapTo(&dialog, QPoint()).x());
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
        QTest::addColumn<QString>("path");    // of the installer (empty: the offered one)
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("knownSize");
        QTest::addColumn<QString>("logStart"); // empty: no line
        QTest::newRow("signed, known size") << "newer" << "" << true << true << "";
        QTest::newRow("signed, no length") << "no-length" << "" << true << false << "";
        QTest::newRow("wrong signature") << "bad-signature" << "" << false << true
                                         << "[AppUpdate] installer not opened, signature check failed: the signature does not match";
        QTest::newRow("cut mid-download") << "cut-download" << "" << false << true << "[AppUpdate] download/install: ClientException: ";
        QTest::newRow("404") << "newer" << "/downloads/missing.exe" << false << false << "[AppUpdate] download HTTP 404";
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
        StoreDownloadDialog* dialog = startDownload(demoInfo(path.isEmpty() ? QString() : m_demo->baseUrl() + path), &shown);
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
        QCOMPARE(dialog->statusText(), installed ? StoreDownloadDialog::successText() : StoreDownloadDialog::failureText());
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
            QVERIFY2(log.lines().size() == 1 && log.lines().first().startsWith(logStart), qPrintable(log.lines().join('\n')));

        const QStringList during = shown.texts.mid(0, shown.texts.size() - 1);
        // "Opening installer…" comes once the whole body is there, never before
        const bool wholeBody = installed || mode == "bad-signature";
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

    void downloadCannotBeClosedWhileRunning()
    {
        m_demo->failures().setStall(true, "/downloads/");
        Shown shown;
        StoreDownloadDialog* dialog = startDownload(demoInfo(), &shown);
        QTRY_COMPARE(m_demo->failures().stalledCount(), 1);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->close());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->okButton()->isVisible());
        QVERIFY(dialog->progressBar()->isVisible());

        // the screen goes (the program ends): the download goes with it, unchecked and unopened
        LogCapture log;
        m_screen.reset();
        QTRY_COMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("[AppUpdate] download/install: ClientException: "));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(QDir(QDir::tempPath()).entryList({"veldo-update-*"}, QDir::Dirs), QStringList());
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
