// The player frame shared by the player pages: the three ways its controls hide (fading
// without input, fading with input, switched at once) with the widgets shown only with
// them and the stand-in shown while they are hidden; the recurring idle check (the first
// check hides controls left alone, controls shown again stay for the check that follows
// soon after, a stopped check hides nothing); the back button's signal; the top bar's place
// and stacking; the title's shadow and its plain text.
#include "widgets/player_frame.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

Q_DECLARE_METATYPE(PlayerFrame::Hiding)

namespace {

// A shown stage of 800 × 500 with a frame and, under it, a layer that fills the stage.
struct Stage {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    QWidget* below = nullptr;
    PlayerFrame* frame = nullptr;

    explicit Stage(PlayerFrame::Hiding hiding, const QString& title = QStringLiteral("Capital Desk"))
    {
        widget->resize(800, 500);
        frame = new PlayerFrame(widget.get(), hiding, QStringLiteral("arrow_back"), QStringLiteral("Back"), title, 16,
                                16);
        // made after the frame, so above it until the frame is placed
        below = new QWidget(widget.get());
        below->setGeometry(0, 0, 800, 500);
        widget->show();
        frame->place();
    }
    QTimer* idleTimer() const { return frame->findChild<QTimer*>(); }
    QPoint centreOf(QWidget* w) const { return w->mapTo(widget.get(), w->rect().center()); }
};

} // namespace

class TestPlayerFrame : public QObject {
    Q_OBJECT

private slots:
    void hiding_data()
    {
        QTest::addColumn<PlayerFrame::Hiding>("hiding");
        QTest::addColumn<bool>("fades");
        QTest::addColumn<bool>("inputWhileHidden"); // a hidden control still answers taps
        QTest::newRow("fade") << PlayerFrame::Hiding::Fade << true << false;
        QTest::newRow("fade, keeping input") << PlayerFrame::Hiding::FadeKeepInput << true << true;
        QTest::newRow("switch") << PlayerFrame::Hiding::Switch << false << false;
    }
    void hiding()
    {
        QFETCH(PlayerFrame::Hiding, hiding);
        QFETCH(bool, fades);
        QFETCH(bool, inputWhileHidden);
        Stage s(hiding);
        auto* control = new QToolButton(s.widget.get());
        control->setGeometry(300, 200, 80, 80);
        auto* shownWith = new QToolButton(s.widget.get());
        shownWith->setGeometry(30, 400, 64, 64);
        auto* standIn = new QToolButton(s.widget.get());
        standIn->setGeometry(750, 0, 50, 50);
        s.frame->addControl(control);
        s.frame->addShownWithControls(shownWith);
        s.frame->addStandIn(standIn);
        control->show(); // made after the stage was shown
        s.frame->place();
        QSignalSpy changed(s.frame, &PlayerFrame::controlsShownChanged);

        QVERIFY(s.frame->controlsShown());
        QVERIFY(control->isVisible() && shownWith->isVisible() && s.frame->topBar()->isVisible());
        QVERIFY(!standIn->isVisible());
        QCOMPARE(s.widget->childAt(s.centreOf(control)), control);
        QCOMPARE(s.widget->childAt(s.centreOf(s.frame->button())), s.frame->button());

        s.frame->setControlsShown(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        QVERIFY(!s.frame->controlsShown());
        QVERIFY(!shownWith->isVisible()); // at once
        QVERIFY(standIn->isVisible());
        QCOMPARE(s.widget->childAt(s.centreOf(standIn)), standIn);
        if (fades) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
            QVERIFY(effect);
            QTRY_COMPARE(effect->opacity(), 0.0);
            QCOMPARE(s.frame->opacity(), 0.0);
            QVERIFY(control->isVisible() && s.frame->topBar()->isVisible()); // faded, in place
        } else {
            QVERIFY(!control->graphicsEffect());
            QVERIFY(!control->isVisible() && !s.frame->topBar()->isVisible());
        }
        QCOMPARE(s.widget->childAt(s.centreOf(control)) == control, inputWhileHidden);
        QCOMPARE(s.widget->childAt(s.centreOf(s.frame->button())) == s.frame->button(), inputWhileHidden);

        s.frame->setControlsShown(false); // no change, nothing said
        QCOMPARE(changed.count(), 1);

        s.frame->toggleControls();
        QCOMPARE(changed.count(), 2);
        QVERIFY(s.frame->controlsShown());
        QVERIFY(shownWith->isVisible() && !standIn->isVisible() && control->isVisible());
        if (fades)
            QTRY_COMPARE(qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect())->opacity(), 1.0);
        QCOMPARE(s.frame->opacity(), 1.0);
        QCOMPARE(s.widget->childAt(s.centreOf(control)), control);
    }

    // Controls left alone go at the first check; shown again half a period before a check,
    // they stay for it and go at the one after.
    void idleHide()
    {
        Stage s(PlayerFrame::Hiding::Fade);
        constexpr int period = 400;
        s.frame->startIdleHide(period);
        QTimer* timer = s.idleTimer();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), period);
        QVERIFY(s.frame->idleHideRunning());
        // what each check left (read after the frame's own handler of the timeout)
        QList<bool> shownAfter;
        connect(timer, &QTimer::timeout, this, [&] { shownAfter << s.frame->controlsShown(); });
        QSignalSpy changed(s.frame, &PlayerFrame::controlsShownChanged);

        QTRY_COMPARE_WITH_TIMEOUT(shownAfter.size(), 1, 5000);
        QCOMPARE(shownAfter, QList<bool>{false});
        QCOMPARE(changed.count(), 1);

        // shown again by the viewer half-way to the next check (a timer that ends before
        // the check's, so it runs first even when both are late)
        QTimer::singleShot(period / 2, Qt::PreciseTimer, s.frame, [&] { s.frame->setControlsShown(true); });
        QTRY_COMPARE_WITH_TIMEOUT(shownAfter.size(), 3, 5000);
        QCOMPARE(shownAfter, (QList<bool>{false, true, false}));
        QCOMPARE(changed.count(), 3);

        // a second start goes on with the check that runs
        s.frame->startIdleHide(50);
        QCOMPARE(s.idleTimer(), timer);
        QCOMPARE(timer->interval(), period);
    }

    void stoppedIdleHide()
    {
        Stage s(PlayerFrame::Hiding::Switch);
        s.frame->startIdleHide(50);
        QVERIFY(s.frame->idleHideRunning());
        s.frame->stopIdleHide();
        QVERIFY(!s.frame->idleHideRunning());
        QTest::qWait(300);
        QVERIFY(s.frame->controlsShown());
    }

    void backButton()
    {
        Stage s(PlayerFrame::Hiding::Fade);
        QSignalSpy back(s.frame, &PlayerFrame::backClicked);
        QToolButton* button = s.frame->button();
        QCOMPARE(button->size(), QSize(PlayerFrame::kRoundButton, PlayerFrame::kRoundButton));
        QCOMPARE(button->accessibleName(), QStringLiteral("Back"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(back.count(), 1);
        // a faded-out button takes no clicks: they reach the layer below
        s.frame->setControlsShown(false);
        QCOMPARE(s.widget->childAt(s.centreOf(button)), s.below);
        // buttons of the page's own in the bar do not speak for the frame's
        auto* extra = PlayerFrame::roundButton(QStringLiteral("visibility_off"), QStringLiteral("Hide controls"),
                                               s.frame->topBar(), PlayerFrame::Look::Clear);
        s.frame->addToBar(extra);
        s.frame->setControlsShown(true);
        QTest::mouseClick(extra, Qt::LeftButton);
        QCOMPARE(back.count(), 1);
    }

    // The top bar: 20 in from the left, top and right edges, as high as its round buttons
    // (or its content, when taller), above the page's layers once placed.
    void topBarPlace()
    {
        Stage s(PlayerFrame::Hiding::Fade);
        QWidget* bar = s.frame->topBar();
        QCOMPARE(bar->geometry(), QRect(20, 20, 760, 40));
        QCOMPARE(s.widget->childAt(s.centreOf(s.frame->title())), s.frame->title());
        auto* tall = new QWidget(bar);
        tall->setFixedSize(100, 56);
        tall->show();
        s.frame->addToBar(tall, 12);
        s.widget->resize(600, 400);
        QCOMPARE(bar->geometry(), QRect(20, 20, 760, 40)); // not placed yet
        s.frame->place();
        QCOMPARE(bar->geometry(), QRect(20, 20, 560, 56));
        QCOMPARE(tall->geometry().right(), 559);
    }

    // The title: the text as given (never markup), cut to the width, white over a shadow.
    void title()
    {
        const QString name = QStringLiteral("<b>News</b> & Weather of a very long channel name, cut at the end");
        Stage s(PlayerFrame::Hiding::Fade, name);
        PlayerTitle* title = s.frame->title();
        QCOMPARE(title->text(), name);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->accessibleName(), name);
        title->setFixedWidth(200);

        QImage image(title->size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        image.fill(QColor(128, 128, 128));
        title->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int white = 0;
        int shadow = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int v = qGray(image.pixel(x, y));
                white += v > 240;
                shadow += v < 110;
            }
        }
        QVERIFY2(white > 20, qPrintable(QString::number(white)));
        QVERIFY2(shadow > 20, qPrintable(QString::number(shadow)));
    }
};

QTEST_MAIN(TestPlayerFrame)
#include "test_player_frame.moc"
