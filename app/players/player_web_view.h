#pragma once

#include <QPointer>
#include <QWebEngineView>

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

    PlayerWebPage* playerPage() const { return m_page; }
    // The full-screen window while the page is shown full screen, else nullptr.
    PlayerFullScreenWindow* fullScreenWindow() const;

signals:
    void fullScreenChanged(bool fullScreen);

private:
    void handleFullScreenRequest(QWebEngineFullScreenRequest request);
    void leaveFullScreen();

    PlayerWebPage* m_page;
    QPointer<PlayerFullScreenWindow> m_fullScreen;
};
