#pragma once

#include <QPushButton>

// The watch button of a title's page (object name "watchButton"): a play icon and
// "WATCH NOW", or a small spinner and "FETCHING PLAYER..." while the player's address is
// being found (then disabled).
class WatchButton : public QPushButton {
public:
    static constexpr int buttonHeight = 56;

    explicit WatchButton(QWidget* parent);
    void setFetching(bool fetching);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool m_fetching = false;
};
