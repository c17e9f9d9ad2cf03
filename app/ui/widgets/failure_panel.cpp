/*
 * Builds a black page that reports a failure: an icon, a heading, an optional message and a row
 * with Retry and Go Back, centred vertically. The message and Retry start hidden and appear
 * through setMessage and setRetryOffered, so a caller reveals only what applies. The panel does
 * nothing about the failure itself; its buttons are passed on as the signals retryClicked and
 * goBackClicked.
 */
#include "widgets/failure_panel.h"

#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The style sheets below use a border radius of 20, half this height, which gives the buttons
// fully round ends. Change the two together.
constexpr int kButtonHeight = 40;

QPushButton* pillButton(const QString& text, const QString& style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, and Tab does not stop at these buttons.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(Theme::font(14, QFont::DemiBold));
    button->setFixedHeight(kButtonHeight);
    button->setStyleSheet(style);
    return button;
}
} // namespace

// The children's object names are built from `name`: "x" gives "xIcon", "xHeading", "xMessage" and
// "xRetry". Only the Go Back button takes its name whole, from `goBackName`. Code that looks
// children up by name depends on these endings.
FailurePanel::FailurePanel(const QString& name, const QString& goBackName, const QString& heading, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    QVBoxLayout* column = Theme::blackStage(this);
    column->setContentsMargins(48, 24, 48, 24);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the content in
    // the middle as the message comes and goes.
    column->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setObjectName(name + QStringLiteral("Icon"));
    icon->setPixmap(Theme::icon(QStringLiteral("error_outline"), Theme::accent, 60).pixmap(60, 60));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_heading = new QLabel(heading, this);
    m_heading->setObjectName(name + QStringLiteral("Heading"));
    m_heading->setFont(Theme::font(18, QFont::Bold));
    m_heading->setStyleSheet(QStringLiteral("color: white;"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setWordWrap(true);
    column->addWidget(m_heading);

    m_message = new QLabel(this);
    m_message->setObjectName(name + QStringLiteral("Message"));
    m_message->setFont(Theme::font(14));
    m_message->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); margin: 16px;"));
    // the message carries outside text (a stream's error, a server's reason): never markup
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Lets the user select the error text with the mouse, to copy it.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden widget takes no room in the layout, so the message's 16 pixel margin goes with it
    // and only the 24 pixel gap separates heading and buttons.
    m_message->hide();
    column->addWidget(m_message); // the whole width, so a long text wraps
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    // Both places marked %1 receive the accent colour, so text and border match.
    m_retry = pillButton(QStringLiteral("Retry"),
                         QStringLiteral("QPushButton { background: transparent; color: %1; border: 2px solid %1;"
                                        " border-radius: 20px; padding: 0px 28px; }"
                                        "QPushButton:hover { background: rgba(0,255,136,31); }")
                             .arg(Theme::accent.name()),
                         this);
    m_retry->setObjectName(name + QStringLiteral("Retry"));
    // The stretches on both sides of the row keep Go Back centred while Retry is hidden.
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, &FailurePanel::retryClicked);
    buttons->addWidget(m_retry);
    m_goBack = pillButton(QStringLiteral("Go Back"),
                          QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
                                         " padding: 0px 28px; }"
                                         "QPushButton:hover { background: %3; }")
                              .arg(Theme::accent.name(), Theme::onAccent.name(), Theme::accentHover.name()),
                          this);
    m_goBack->setObjectName(goBackName);
    connect(m_goBack, &QPushButton::clicked, this, &FailurePanel::goBackClicked);
    buttons->addWidget(m_goBack);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

void FailurePanel::setHeading(const QString& heading)
{
    m_heading->setText(heading);
}

// An empty message hides the label, so passing an empty string also clears an earlier failure's
// text.
void FailurePanel::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void FailurePanel::setRetryOffered(bool offered)
{
    // Only the visibility changes; the button stays connected, so it can be offered and withdrawn
    // repeatedly.
    m_retry->setVisible(offered);
}
