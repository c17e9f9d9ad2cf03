/*
 * Builds a bar over a player's stage and hides or shows the registered widgets as one group.
 * setControlsShown() flips a single flag, and apply() carries it over to the three lists of
 * widgets; in the fading modes one animated level drives the opacity effects together. A recurring
 * timer compares the time since the last interaction with the period and hides the controls
 * through the same method. place() has to be called again when the stage changes size, since it
 * sets the bar's geometry by hand.
 */
#include "widgets/player_frame.h"

#include "widgets/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {
// A check may come a little before its period is over (the timer and the clock of the
// interaction are read apart): this much counts as the whole period.
constexpr qint64 kEarlyCheckMs = 20;
} // namespace

PlayerTitle::PlayerTitle(const QString& text, int pixelSize, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText); // a playlist's or catalogue's name, never markup
    setFont(Theme::font(pixelSize, QFont::Bold));
    // The layout ignores the text's own width, so a long title is cut in paintEvent() instead of
    // pushing the bar wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setAccessibleName(text);
}

void PlayerTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    const QRect r = contentsRect();
    // room at the end for the shadow's spread
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width() - 4);
    const int flags = int(Qt::AlignVCenter | Qt::AlignLeft);
    p.setPen(QColor(0, 0, 0, 70));
    // Five faint copies, shifted by up to 2 px down and 1 px sideways, overlap into a shadow that
    // is darkest in the middle and soft at its rim.
    for (const QPoint& d : {QPoint(0, 2), QPoint(1, 1), QPoint(-1, 1), QPoint(0, 1), QPoint(1, 2)})
        p.drawText(r.translated(d), flags, shown);
    p.setPen(Qt::white);
    p.drawText(r, flags, shown);
}

PlayerFrame::PlayerFrame(QWidget* stage, Hiding hiding, const QString& buttonIcon, const QString& buttonName,
                         const QString& title, int titlePx, int titleGap)
    : QObject(stage), m_stage(stage), m_hiding(hiding)
{
    m_lastInteraction.start();

    m_topBar = new QWidget(stage);
    m_row = new QHBoxLayout(m_topBar);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_button = roundButton(buttonIcon, buttonName, m_topBar);
    connect(m_button, &QToolButton::clicked, this, &PlayerFrame::backClicked);
    m_row->addWidget(m_button);
    m_row->addSpacing(titleGap);
    m_title = new PlayerTitle(title, titlePx, m_topBar);
    m_row->addWidget(m_title, 1);

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_level = v.toReal();
        for (QGraphicsOpacityEffect* e : std::as_const(m_effects))
            e->setOpacity(m_level);
    });
    // Registered from here, the bar comes first in m_controls, so place() raises the page's own
    // controls above it.
    addControl(m_topBar);
}

QToolButton* PlayerFrame::roundButton(const QString& icon, const QString& name, QWidget* parent, Look look, int size,
                                      int iconSize)
{
    auto* button = new QToolButton(parent);
    const QColor ink = look == Look::Dark ? QColor(Qt::white) : Theme::withAlpha(Qt::white, 0.7);
    button->setIcon(Theme::icon(icon, ink, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(name);
    button->setAccessibleName(name);
    const QString style = look == Look::Dark
                              ? QStringLiteral(
                                  "QToolButton { border: none; border-radius: %1px; background: rgba(0,0,0,128); }"
                                  "QToolButton:hover { background: rgba(0,0,0,170); }"
                                  "QToolButton:pressed { background: rgba(40,40,40,200); }")
                              : QStringLiteral(
                                  "QToolButton { border: none; border-radius: %1px; background: transparent; }"
                                  "QToolButton:hover { background: rgba(255,255,255,24); }");
    // A corner radius of half the side turns the square into a disc: a size of 40 gives 20 px.
    button->setStyleSheet(style.arg(size / 2));
    return button;
}

void PlayerFrame::addToBar(QWidget* widget, int gapBefore)
{
    if (gapBefore > 0)
        m_row->addSpacing(gapBefore);
    m_row->addWidget(widget);
}

void PlayerFrame::addControl(QWidget* widget)
{
    // The lists hold plain pointers and nothing takes a widget out again, so a registered widget
    // has to live as long as the frame uses it.
    m_controls << widget;
    if (m_hiding != Hiding::Switch) {
        auto* effect = new QGraphicsOpacityEffect(widget);
        // apply(false) starts no fade, so a control added while the others are faded out has to
        // take the present level here.
        effect->setOpacity(m_level);
        widget->setGraphicsEffect(effect);
        m_effects << effect;
    }
    apply(false);
}

void PlayerFrame::addShownWithControls(QWidget* widget)
{
    m_shownWith << widget;
    apply(false);
}

void PlayerFrame::addStandIn(QWidget* widget)
{
    m_standIns << widget;
    apply(false);
}

void PlayerFrame::setControlsShown(bool shown)
{
    // The clock restarts on a change from hidden to shown; a call with true while the controls are
    // already shown leaves the idle time running.
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        m_lastInteraction.restart();
    apply(true);
    emit controlsShownChanged(shown);
}

void PlayerFrame::apply(bool animate)
{
    switch (m_hiding) {
    case Hiding::Switch:
        m_level = m_shown ? 1.0 : 0.0;
        for (QWidget* w : std::as_const(m_controls))
            w->setVisible(m_shown);
        break;
    case Hiding::Fade:
        // hidden controls take no input at once, while they fade
        for (QWidget* w : std::as_const(m_controls))
            w->setAttribute(Qt::WA_TransparentForMouseEvents, !m_shown);
        // Both fading modes share the animation and differ in the mouse attribute set above.
        [[fallthrough]];
    case Hiding::FadeKeepInput:
        if (animate) {
            // Starting from the present level lets a fade be reversed without a jump: turned round
            // at 0.4, it goes back from 0.4, over the full kFadeMs.
            m_fade->stop();
            m_fade->setStartValue(m_level);
            m_fade->setEndValue(m_shown ? 1.0 : 0.0);
            m_fade->start();
        }
        break;
    }
    for (QWidget* w : std::as_const(m_shownWith))
        w->setVisible(m_shown);
    for (QWidget* w : std::as_const(m_standIns))
        w->setVisible(!m_shown);
}

void PlayerFrame::startIdleHide(int periodMs)
{
    // The timer object is kept after stopIdleHide(), so a later call returns here too and the
    // check stays stopped.
    if (m_idleTimer)
        return;
    // A period of 0 would make idleCheck() divide by a unit of 0.
    m_idlePeriodMs = std::max(1, periodMs);
    m_idleTimer = new QTimer(this);
    // A coarse timer may be about 5% off, which for 5000 ms is 250 ms and far more than
    // kEarlyCheckMs allows for.
    m_idleTimer->setTimerType(Qt::PreciseTimer);
    m_idleTimer->setInterval(m_idlePeriodMs);
    connect(m_idleTimer, &QTimer::timeout, this, &PlayerFrame::idleCheck);
    m_idleTimer->start();
}

void PlayerFrame::stopIdleHide()
{
    if (m_idleTimer)
        m_idleTimer->stop();
}

bool PlayerFrame::idleHideRunning() const
{
    return m_idleTimer && m_idleTimer->isActive();
}

void PlayerFrame::idleCheck()
{
    if (!m_shown)
        return;
    // whole units of idle time: seconds for the 5 s period
    const qint64 unit = std::min(1000, m_idlePeriodMs);
    // Rounds down to whole units: with a period of 5000, 4985 ms becomes 5005 and then 5000, which
    // hides, while 4970 ms becomes 4000 and waits for the next tick. An interaction does not
    // restart the timer, so controls shown 3 s after a tick have 2 s at the next one and hide at
    // the one after, 7 s after they were shown.
    const qint64 idle = (m_lastInteraction.elapsed() + kEarlyCheckMs) / unit * unit;
    if (idle >= m_idlePeriodMs)
        setControlsShown(false);
}

void PlayerFrame::place()
{
    const int height = std::max(kRoundButton, m_topBar->sizeHint().height());
    // A stage narrower than both insets gives a width of 0 instead of a negative one; a stage 800
    // wide gives 760.
    m_topBar->setGeometry(kInset, kInset, std::max(0, m_stage->width() - 2 * kInset), height);
    for (QWidget* w : std::as_const(m_controls))
        w->raise();
    for (QWidget* w : std::as_const(m_shownWith))
        w->raise();
    for (QWidget* w : std::as_const(m_standIns))
        w->raise();
}
