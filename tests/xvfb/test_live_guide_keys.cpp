// The key G on Live TV typed on a real X server (xdotool) into the shown window: it opens
// the TV guide, Enter a programme's details, Esc closes them and then the guide (the
// keyboard comes back to the guide's window after the dialog); typed into the search
// field, G is a letter.
#include "guide/programme_guide.h"
#include "screens/guide_screen.h"
#include "screens/iptv_screen.h"
#include "support/screen_fixture.h"
#include "support/x_input.h"
#include "widgets/channel_grid_view.h"
#include "widgets/guide_grid_view.h"
#include "widgets/guide_now.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QTimeZone>

namespace {
using xinput::xdotool;

const qint64 kNow = QDateTime(QDate(2026, 12, 15), QTime(18, 10), QTimeZone::utc()).toSecsSinceEpoch();
qint64 heldClock()
{
    return kNow;
}

std::shared_ptr<const ProgrammeGuide> guide()
{
    ProgrammeGuideBuilder b(kNow);
    b.addChannel(QStringLiteral("news.one"), {QStringLiteral("News One")}, QString());
    GuideProgramme p;
    p.start = kNow - 600;
    p.stop = kNow + 1200;
    p.title = QStringLiteral("Evening News");
    b.addProgramme(QStringLiteral("news.one"), p);
    return b.build();
}

QByteArray playlist()
{
    const QJsonObject entry{
        {QStringLiteral("Title"), QStringLiteral("News One")},
        {QStringLiteral("SubCategory"), QStringLiteral("News")},
        {QStringLiteral("Servers"),
         QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.example/n.m3u8")}}}}};
    const QJsonObject top{
        {QStringLiteral("Categories"), QJsonArray{QJsonObject{{QStringLiteral("Entries"), QJsonArray{entry}}}}}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}
} // namespace

class TestLiveGuideKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GuideNow::setClock(heldClock); }
    void cleanupTestCase() { GuideNow::setClock(nullptr); }

    void realGOpensTheGuide()
    {
        ScreenFixture f;
        f.server.route("/dralven.json", CannedReply::json(playlist()));
        auto* screen = f.show(new IPTVScreen, QSize(1000, 700));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 20000);
        screen->setGuide(guide());
        QTRY_COMPARE(screen->guideMatch(), QList<int>{0});
        f.window()->activateWindow();
        const WId window = f.window()->winId();
        QTRY_COMPARE(xinput::focus(), qulonglong(window));
        QVERIFY(QTest::qWaitForWindowActive(f.window()));
        Navigator* nav = f.navigator();

        // typed into the search field, a letter
        screen->searchField()->setFocus();
        xdotool({QStringLiteral("key"), QStringLiteral("g")});
        QTRY_COMPARE(screen->searchField()->text(), QStringLiteral("g"));
        QCOMPARE(nav->depth(), 1);
        screen->searchField()->clear();

        // on the grid, the guide
        screen->grid()->setFocus(Qt::TabFocusReason);
        xdotool({QStringLiteral("key"), QStringLiteral("g")});
        QTRY_COMPARE(nav->depth(), 2);
        auto* page = qobject_cast<GuideScreen*>(nav->top());
        QVERIFY(page);
        QCOMPARE(page->view()->rowCount(), 1);
        QTRY_VERIFY(page->view()->hasFocus());

        // Enter opens the programme's details, Esc closes them, and the next Esc the guide
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(page->details() && page->details()->isVisible());
        QPointer<ProgrammeDetails> details = page->details();
        QTRY_COMPARE(xinput::focus(), qulonglong(details->winId()));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(details.isNull());
        QCOMPARE(nav->depth(), 2);
        QTRY_COMPARE(xinput::focus(), qulonglong(window));
        QTRY_VERIFY(page->view()->hasFocus());

        QPointer<GuideScreen> closing(page);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(closing.isNull());
        QCOMPARE(nav->depth(), 1);
    }
};

QTEST_MAIN(TestLiveGuideKeys)
#include "test_live_guide_keys.moc"
