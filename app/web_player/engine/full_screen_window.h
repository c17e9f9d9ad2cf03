#pragma once

#include <QWidget>

class QWebEnginePage;
class QWebEngineView;

// A window that fills the screen with a web page taken from its home view for as long as
// it lives; destroying it gives the page back. Esc, or closing the window, asks the page
// to leave full screen (the page's answer ends the window).
class PlayerFullScreenWindow : public QWidget {
    Q_OBJECT
public:
    PlayerFullScreenWindow(QWebEnginePage* page, QWebEngineView* home);
    ~PlayerFullScreenWindow() override;

    QWebEngineView* view() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void askToLeave();

    QWebEnginePage* m_page;
    QWebEngineView* m_home;
    QWebEngineView* m_view;
};
