#pragma once
// The stage of the native player's benchmarks: the demo services with the Capital Desk test
// stream made, the player's request values set as the demo wants them, and a shown window
// with a navigator that player pages open on.

#include "demo_media.h"
#include "demo_services.h"
#include "playback/mpv_video_view.h"
#include "screens/native_player_screen.h"
#include "support/temp_env.h"
#include "widgets/navigator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

class NativeStage {
public:
    // False (with a line saying why) when the services, the stream or the window fail.
    bool setUp()
    {
        m_demo.setMediaDir(m_media.path());
        if (!m_demo.listen())
            return false;
        for (const DemoServices::LiveChannel& c : m_demo.liveChannels())
            if (c.slug == QLatin1String("capital-desk"))
                m_variant = c.variant;
        m_demo.media().ensure(m_variant);
        if (!QTest::qWaitFor([&] { return m_demo.media().state(m_variant) == DemoMedia::State::Ready; }, 240000)) {
            std::printf("the test stream was not made\n");
            return false;
        }
        m_env.setSettings({{QStringLiteral("native_player/user_agent"), DemoServices::playerUserAgent()},
                           {QStringLiteral("native_player/referer"), m_demo.playerReferer()},
                           {QStringLiteral("native_player/requested_with"), DemoServices::playerRequestedWith()}});
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_base = new QWidget;
        m_nav = new Navigator(m_base);
        layout->addWidget(m_nav);
        m_window.resize(1280, 720);
        m_window.show();
        return QTest::qWaitForWindowExposed(&m_window);
    }

    DemoServices& demo() { return m_demo; }
    const QString& variant() const { return m_variant; }
    QString streamUrl() const { return m_demo.baseUrl() + QStringLiteral("/live/hls/capital-desk/index.m3u8"); }

    NativePlayerScreen* open(const QString& url)
    {
        return NativePlayerScreen::open(m_base, url, QStringLiteral("Capital Desk"));
    }

    // Closes the page on top and waits until it is gone.
    bool closeTop()
    {
        QPointer<QWidget> top = m_nav->top();
        m_nav->pop();
        return QTest::qWaitFor([&] { return top.isNull(); }, 5000);
    }

    // ms from open() to the first drawn frame of `url`; -1 when it never came
    qint64 openOnce(const QString& url)
    {
        QElapsedTimer clock;
        clock.start();
        NativePlayerScreen* s = open(url);
        const bool drawn = waitFor([s] { return s->videoView()->hasDrawnFrame(); }, 30000);
        const qint64 ms = clock.elapsed();
        if (!closeTop())
            return -1;
        return drawn ? ms : -1;
    }

    // Runs the event loop until `done` holds, at most `timeoutMs`; true when it holds. Unlike
    // QTest::qWaitFor, which sleeps 10 ms between its passes over the events, it lets the
    // program's events (the player's, and the answers of the demo services, which serve on
    // this thread) be handled as they come: what is timed is the program, not the waiting.
    template <typename Done>
    static bool waitFor(Done done, int timeoutMs)
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer check;
        check.setTimerType(Qt::PreciseTimer);
        check.setInterval(1);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        check.start();
        limit.start(timeoutMs);
        loop.exec();
        return done();
    }

private:
    TempEnv m_env;
    QTemporaryDir m_media;
    DemoServices m_demo;
    QString m_variant;
    QWidget m_window;
    QWidget* m_base = nullptr;
    Navigator* m_nav = nullptr;
};
