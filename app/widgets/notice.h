#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The notice shown at the bottom of the window (one at a time; a new one replaces the
// old). With an action, the notice stays until dismissed or the action is pressed;
// without, it leaves after `durationMs`.
class Notice : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> onPressed;
    };

    // `anywhere` is any widget of the window that should show the notice.
    static Notice* show(QWidget* anywhere, const QString& text, std::optional<Action> action = std::nullopt,
                        int durationMs = 4000);
    // The notice on screen in the window of `anywhere`, or nullptr.
    static Notice* current(QWidget* anywhere);

    QString text() const { return m_text; }
    QString actionLabel() const { return m_action ? m_action->label : QString(); }
    void trigger();
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Notice(QWidget* host, QString text, std::optional<Action> action);
    void place();
    QRectF actionRect() const;
    QRectF closeRect() const;
    QString m_text;
    std::optional<Action> m_action;
    bool m_hoverAction = false;
};
