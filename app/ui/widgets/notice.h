#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// A notice at the bottom of a page. Each page (a tab or a page pushed on the navigator)
// has a notice area of its own: its notices show only while the page is shown, and
// come back with it. A page holds at most one notice with an action (it stays until
// dismissed or the action is pressed) and at most one without (it leaves after
// `durationMs`); a new one replaces the old one of its kind only, and the notice
// without an action stands above the one with.
//
// A notice about the whole application (work that a tab does while another tab is on
// screen) is shown over the window instead: it stays in view whichever page is shown,
// above the window's bottom bar (a widget marked with markAsFloor) and above the notices
// of the page in view.
class Notice : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> onPressed;
    };
    static constexpr int kHeight = 48;
    static constexpr int kGap = 8;     // between two notices
    static constexpr int kMargin = 16; // below the lowest notice

    // `anywhere` is any widget of the page that should show the notice.
    static Notice* show(QWidget* anywhere, const QString& text, std::optional<Action> action = std::nullopt,
                        int durationMs = 4000);
    // Shows a notice over the window that holds `anywhere`, whatever page is in view. The
    // window has its own pair of notices (one with an action, one without).
    static Notice* showOverWindow(QWidget* anywhere, const QString& text, std::optional<Action> action = std::nullopt,
                                  int durationMs = 4000);
    // The notices over the window that holds `anywhere` (not those of its pages), from the
    // bottom up.
    static QList<Notice*> ofWindow(QWidget* anywhere);
    // Window notices stand above `bar` while it is shown (the navigation bar at the
    // bottom of the main screen).
    static void markAsFloor(QWidget* bar);

    // The newest notice of the page that holds `anywhere`, while it is on screen; or nullptr.
    static Notice* current(QWidget* anywhere);
    // The notices of the page that holds `anywhere`, shown or not (its page may be hidden),
    // from the bottom up.
    static QList<Notice*> of(QWidget* anywhere);
    // The widget whose bottom the notices of `anywhere` stand on: its page, or the window.
    static QWidget* areaOf(QWidget* anywhere);

    QString text() const { return m_text; }
    QString actionLabel() const { return m_action ? m_action->label : QString(); }
    bool isPersistent() const { return m_action.has_value(); }
    void trigger();
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Notice(QWidget* host, QString text, std::optional<Action> action);
    static Notice* showOn(QWidget* host, const QString& text, std::optional<Action> action, int durationMs);
    static QList<Notice*> noticesOf(QWidget* host);
    // The bottom edge window notices stand on: above the floor bars and the page notices in view.
    static int windowBottom(QWidget* window);
    // Places the window's own notices again (a page notice or a floor came or went).
    void replaceWindowNotices();
    // Places the notices of `host`: the one with an action lowest, the other above it.
    static void placeAll(QWidget* host);
    QRectF actionRect() const;
    QRectF closeRect() const;
    QString m_text;
    std::optional<Action> m_action;
    bool m_hoverAction = false;
    bool m_leaving = false;
};
