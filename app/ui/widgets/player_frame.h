#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QObject>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QTimer;
class QToolButton;
class QVariantAnimation;

// The title over a player's picture: white bold text with a soft black shadow, cut with an
// ellipsis where it does not fit. The shadow is painted here, since a graphics effect
// cannot sit inside the fading one of the controls.
class PlayerTitle : public QLabel {
public:
    PlayerTitle(const QString& text, int pixelSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the player pages have in common over their picture: the top bar (a round button, a
// gap, the title taking the free width, then what the page adds), the look of the round
// buttons, and the showing and hiding of the page's controls, by the viewer or by the
// recurring idle check.
//
//   m_frame = new PlayerFrame(stage, PlayerFrame::Hiding::Fade, "arrow_back", "Back", title, 16, 16);
//   connect(m_frame, &PlayerFrame::backClicked, this, ...);
//   m_frame->addControl(m_seekBar);      // hides with the top bar
//   m_frame->startIdleHide(5000);        // hidden after 5 s without the viewer
//   m_frame->place();                    // from the stage's resize, after the layers below
//
// The controls start shown. Showing them again (setControlsShown(true)) counts as the
// viewer's interaction: the idle check then waits a whole period from there.
class PlayerFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int kInset = 20;       // the top bar from the left, top and right edges
    static constexpr int kRoundButton = 40; // the top bar's buttons, and its least height
    static constexpr int kFadeMs = 300;

    // How the top bar and the other controls (addControl) hide.
    enum class Hiding {
        Fade,          // they fade out over kFadeMs and take no input while hidden
        FadeKeepInput, // they fade out over kFadeMs; while transparent they still answer taps
        Switch,        // they are hidden and shown at once
    };
    // The round buttons: white icon on half-transparent black, or a faint white icon on
    // nothing (a faint white disc under the pointer).
    enum class Look { Dark, Clear };

    // The frame over `stage` (the top bar is its child): a round button with `buttonIcon`,
    // named `buttonName`, then `titleGap` and `title` in bold white of `titlePx` pixels.
    PlayerFrame(QWidget* stage, Hiding hiding, const QString& buttonIcon, const QString& buttonName,
                const QString& title, int titlePx, int titleGap);

    // A round button of `size` with a Material icon of `iconSize` (tooltip and accessible
    // name `name`); its focus policy is left to the page.
    static QToolButton* roundButton(const QString& icon, const QString& name, QWidget* parent, Look look = Look::Dark,
                                    int size = kRoundButton, int iconSize = 24);

    QWidget* topBar() const { return m_topBar; }
    QToolButton* button() const { return m_button; }
    PlayerTitle* title() const { return m_title; }
    // Adds `widget` at the end of the top bar's row, `gapBefore` after what is there.
    void addToBar(QWidget* widget, int gapBefore = 0);

    // `widget` (a child of the stage) hides and shows with the top bar, as `Hiding` says.
    void addControl(QWidget* widget);
    // `widget` is shown only while the controls are, and goes at once when they hide.
    void addShownWithControls(QWidget* widget);
    // `widget` stands in for the controls while they are hidden (what brings them back).
    void addStandIn(QWidget* widget);

    bool controlsShown() const { return m_shown; }
    void setControlsShown(bool shown);
    void toggleControls() { setControlsShown(!m_shown); }
    // The faded controls' opacity, 0 (hidden) to 1 (shown); 1 or 0 at once with Switch.
    qreal opacity() const { return m_level; }

    // The recurring idle check, every `periodMs`: controls that the viewer has left alone
    // for a whole period (whole seconds, or whole periods under a second) are hidden. A
    // check that runs already goes on as it is.
    void startIdleHide(int periodMs);
    // Stops the check for good (the page has closed).
    void stopIdleHide();
    bool idleHideRunning() const;

    // Lays the top bar out over the stage and raises the frame's widgets (top bar, controls,
    // stand-ins, in the order they were added) above the page's other layers.
    void place();

signals:
    void backClicked();
    void controlsShownChanged(bool shown);

private:
    void apply(bool animate);
    void idleCheck();

    QWidget* m_stage;
    Hiding m_hiding;
    QWidget* m_topBar;
    QHBoxLayout* m_row;
    QToolButton* m_button;
    PlayerTitle* m_title;
    QList<QWidget*> m_controls; // the top bar first
    QList<QWidget*> m_shownWith;
    QList<QWidget*> m_standIns;
    QList<QGraphicsOpacityEffect*> m_effects;
    QVariantAnimation* m_fade = nullptr;
    bool m_shown = true;
    qreal m_level = 1.0;
    QElapsedTimer m_lastInteraction;
    QTimer* m_idleTimer = nullptr;
    int m_idlePeriodMs = 0;
};
