#pragma once

#include <QObject>
#include <QTimer>

class QWebEnginePage;

// Watches a player page for the failures its own scripts cannot report: its renderer
// process ends (crashed, killed, out of memory), its document draws no frame while it is
// shown (the web engine could not give it a surface to draw on), or it stops answering
// (a script that never returns). Each ends in failed() once, with a text for the viewer,
// and the watch stops until it is started again.
//
// Frames are counted by a script of the application's own world (the page's scripts
// cannot see or change it) that waits for two animation frames of each new document;
// the watch asks for that mark twice a second while the page is shown (a question that
// costs the page next to nothing, and whose answer also shows that it still responds).
// Time while the page is hidden (a minimised window) does not count.
class PageHealthWatch : public QObject {
    Q_OBJECT
public:
    // Watches `page` (its child from now on); idle until start().
    explicit PageHealthWatch(QWebEnginePage* page);

    // Watches from now on: call it right after asking the page to load.
    void start();
    void stop();
    bool isWatching() const { return m_watching; }

    // How long a shown document may go without a frame, or the page without an answer,
    // before it counts as failed (20000 ms). Tests shorten it.
    static void setLimitMs(int ms);
    static int limitMs();

signals:
    void failed(const QString& reason);

private:
    void tick();
    void fail(const QString& reason);

    QWebEnginePage* m_page;
    QTimer m_timer;
    bool m_watching = false;
    bool m_asking = false; // a question is on its way to the page
    int m_blankMs = 0;     // shown without a frame, in this document
    int m_silentMs = 0;    // shown without an answer
    quint64 m_round = 0;   // bumped at every start and stop: late answers are dropped
};
