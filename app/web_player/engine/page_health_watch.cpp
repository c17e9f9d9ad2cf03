/*
 * A timer asks the page for the mark its injected script sets, and the answers or their absence
 * add up as blank or silent time. At most one question per round is open at a time. Either sum
 * reaching the limit, or the end of the renderer process, goes through fail(), which ends the
 * watch. The limit is shared by all watches.
 */
#include "engine/page_health_watch.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {
constexpr int kTickMs = 500;

int& limit()
{
    static int ms = 20000;
    return ms;
}

const QString kScriptName = QStringLiteral("veldoFrameMark");

// Marks the document once the engine has drawn it twice (the first animation frame can run
// before anything reaches the screen).
const QString kMarkScript = QStringLiteral(
    "(function () { var n = 0; function frame() { if (++n >= 2) { window.__veldoDrawn = true; return; }"
    " requestAnimationFrame(frame); } requestAnimationFrame(frame); })();");
} // namespace

PageHealthWatch::PageHealthWatch(QWebEnginePage* page) : QObject(page), m_page(page)
{
    // Scripts stay with the page, so a second watch on the same page finds the mark script by name
    // and does not insert it twice.
    if (page->scripts().find(kScriptName).isEmpty()) {
        QWebEngineScript mark;
        mark.setName(kScriptName);
        mark.setSourceCode(kMarkScript);
        mark.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // Must be the world tick() asks in: a variable set in one world is not visible in another.
        mark.setWorldId(QWebEngineScript::ApplicationWorld);
        mark.setRunsOnSubFrames(false);
        page->scripts().insert(mark);
    }
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &PageHealthWatch::tick);
    // a new document has its own first frames to draw
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_blankMs = 0; });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                if (m_watching)
                    fail(QStringLiteral("The player page ended unexpectedly."));
            });
}

void PageHealthWatch::setLimitMs(int ms)
{
    limit() = ms;
}

int PageHealthWatch::limitMs()
{
    return limit();
}

void PageHealthWatch::start()
{
    ++m_round;
    m_watching = true;
    m_asking = false;
    m_blankMs = 0;
    m_silentMs = 0;
    m_timer.start();
}

void PageHealthWatch::stop()
{
    ++m_round;
    m_watching = false;
    m_asking = false;
    m_timer.stop();
}

void PageHealthWatch::fail(const QString& reason)
{
    // Stopping comes before the signal, so a receiver may call start() from its handler without
    // having the new round stopped again.
    stop();
    emit failed(reason);
}

void PageHealthWatch::tick()
{
    // While the page is hidden both sums keep their values and go on from there once it is shown.
    if (!m_watching || !m_page->isVisible())
        return;
    if (m_asking) {
        // the page has not answered the last question yet
        m_silentMs += kTickMs;
        // With 500 ms ticks and a limit of 20000, the first tick asks and the next 40 add up to
        // the limit, so a page that never answers fails about 20.5 seconds after start().
        if (m_silentMs >= limit())
            fail(QStringLiteral("The player page stopped responding."));
        return;
    }
    m_asking = true;
    QPointer<PageHealthWatch> self(this);
    const quint64 round = m_round;
    m_page->runJavaScript(QStringLiteral("window.__veldoDrawn === true"), QWebEngineScript::ApplicationWorld,
                          [self, round](const QVariant& drawn) {
                              // The answer comes later, when the watch may be deleted or
                              // restarted; an old round's answer must not clear m_asking for a
                              // question of the new one.
                              if (!self || self->m_round != round)
                                  return;
                              self->m_asking = false;
                              self->m_silentMs = 0;
                              if (drawn.toBool()) {
                                  self->m_blankMs = 0;
                                  return;
                              }
                              self->m_blankMs += kTickMs;
                              if (self->m_blankMs >= limit())
                                  self->fail(QStringLiteral("The player page shows no picture."));
                          });
}
