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

    // Gives up the view of a player that closes: it leaves full screen and falls silent at
    // once, and goes (with its page, its renderer and their requests) at the next turn of
    // the event loop.
    static void release(PlayerWebView* view);

    PlayerWebPage* playerPage() const { return m_page; }
    // The watch over the page's renderer and frames; its owner starts it after each load it
    // asks for, and a released view's watch is stopped.
    PageHealthWatch* healthWatch() const { return m_health; }
    // The full-screen window while the page is shown full screen, else nullptr.
    PlayerFullScreenWindow* fullScreenWindow() const;

signals:
    void fullScreenChanged(bool fullScreen);

private:
    void handleFullScreenRequest(QWebEngineFullScreenRequest request);
    void leaveFullScreen();

    PlayerWebPage* m_page;
    PageHealthWatch* m_health;
    QPointer<PlayerFullScreenWindow> m_fullScreen;
};
