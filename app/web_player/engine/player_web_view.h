#pragma once

#include <QPointer>
#include <QWebEngineView>

class PageHealthWatch;
class PlayerFullScreenWindow;
class PlayerWebPage;
class QWebEngineFullScreenRequest;

// The web view of the embedded player: one PlayerWebPage of the web player profile, no
// context menu. A page's request to go full screen (the video's own full-screen button) is
// honoured: the page moves into a full-screen window of its own until the page, Esc or
// the window's closing leaves full screen, and then comes back to this view.
class PlayerWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit PlayerWebView(QWidget* parent = nullptr);
    ~PlayerWebView() override;

    // The web view of a player that opens, in `parent` (hidden until shown): the one the last
    // closed player parked, or a new one when none waits or the waiting one's page has not
    // answered since it was parked (that page is ended).
    static PlayerWebView* take(QWidget* parent);
    // Takes the web view of a player that closes: its page stops at once (it leaves full
    // screen and loads an empty document, so no sound goes on and nothing keeps loading) and
    // the view waits, hidden in the window it was shown in, for the next player to take it.
    // One view waits at most; a second one is deleted. The waiting view goes with that
    // window, or when the application ends, before the player profile.
    //
    // Kept rather than deleted because of the web engine (QtWebEngine 6.4): once the last
    // view whose page had a stream attached (MediaSource) is destroyed, the next view's page
    // gets no answer to its requests for a minute or more.
    //
    // A page that does not answer within answerLimitMs() of being parked (a script that
    // never returns keeps its renderer busy, and the empty document never replaces it) is
    // discarded: its renderer is released, and the next player's load starts a new one.
    static void park(PlayerWebView* view);
    // 3000 ms; tests shorten it.
    static void setAnswerLimitMs(int ms);
    static int answerLimitMs();
    // The view waiting for the next player, if any.
    static PlayerWebView* parked();

    PlayerWebPage* playerPage() const { return m_page; }
    // The watch over the page's renderer and frames; its owner starts it after each load it
    // asks for, and a parked view's watch is stopped.
    PageHealthWatch* healthWatch() const { return m_health; }
    // The full-screen window while the page is shown full screen, else nullptr.
    PlayerFullScreenWindow* fullScreenWindow() const;

signals:
    void fullScreenChanged(bool fullScreen);

private:
    void handleFullScreenRequest(QWebEngineFullScreenRequest request);
    void leaveFullScreen();
    // asks the parked page for a sign of life; endPage() when none comes in time
    void awaitAnswer();
    void endPage();

    PlayerWebPage* m_page;
    PageHealthWatch* m_health;
    QPointer<PlayerFullScreenWindow> m_fullScreen;
    bool m_answerPending = false; // parked, and its page has not answered since
    quint64 m_parkRound = 0;      // bumped at each question and end: late answers are dropped
};
