/*
 * Builds the welcome card and offers the local demo only after finding it running. The buttons
 * just emit signals; opening the settings or switching to the demo is up to the owner.
 * lookForDemo() starts a coroutine that awaits demoAtHand(), stores the path it returns and shows
 * or hides the demo button. An empty path stands for "no demo" throughout.
 */
#include "widgets/welcome_panel.h"

#include "platform/http_client.h"
#include "platform/settings.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"
#include "widgets/wordmark.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Both looks reserve a transparent border of 2 pixels, so the focus border only changes its colour
// and the button does not change size.
QPushButton* panelButton(const QString& text, bool primary, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    // Inside a dialog, push buttons would otherwise compete for the Enter key.
    b->setAutoDefault(false);
    b->setStyleSheet(
        primary ? QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent;"
                                 " border-radius: 18px; padding: 8px 24px; font-weight: bold; }"
                                 "QPushButton:hover { background: %3; }"
                                 "QPushButton:focus { border: 2px solid white; }")
                      .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent), Theme::css(Theme::accentHover))
                : QStringLiteral("QPushButton { background: rgba(255,255,255,24); color: white;"
                                 " border: 2px solid transparent; border-radius: 18px; padding: 8px 24px; }"
                                 "QPushButton:hover { background: rgba(255,255,255,40); }"
                                 "QPushButton:focus { border: 2px solid %1; }")
                      .arg(Theme::css(Theme::accent)));
    return b;
}
} // namespace

WelcomePanel::WelcomePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("welcomePanel"));
    // The selector names this frame by its object name. A rule without it would also reach the
    // labels and buttons inside, giving each the border.
    setStyleSheet(
        QStringLiteral("#welcomePanel { background: %1; border: 1px solid rgba(0,255,136,80); border-radius: 16px; }")
            .arg(Theme::css(Theme::surface)));
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);
    QLabel* title = textLabel(QStringLiteral("Welcome to VELDO+"), Theme::font(22, QFont::Bold), Qt::white, this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    column->addWidget(title);
    QLabel* text = textLabel(QStringLiteral("Films and series come from the TMDB catalogue, which needs an API key "
                                            "of your own (free at themoviedb.org, under Settings → API). "
                                            "For live TV, add a playlist by its address or from a file."),
                             Theme::font(14), Theme::grey, this);
    text->setObjectName(QStringLiteral("welcomeText"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_settings = panelButton(QStringLiteral("Add a catalogue key"), true, this);
    m_settings->setObjectName(QStringLiteral("welcomeSettingsButton"));
    connect(m_settings, &QPushButton::clicked, this, &WelcomePanel::settingsRequested);
    row->addWidget(m_settings);
    m_demo = panelButton(QStringLiteral("Try the demo"), false, this);
    m_demo->setObjectName(QStringLiteral("welcomeDemoButton"));
    m_demo->setToolTip(QStringLiteral("Use the local demo services for this session"));
    // Hidden until a look has found the demo.
    m_demo->hide();
    // m_demoFile is read at the click, so the signal carries the path from the latest look that
    // ended.
    connect(m_demo, &QPushButton::clicked, this, [this] { emit demoRequested(m_demoFile); });
    row->addWidget(m_demo);
    row->addStretch(1);
    column->addLayout(row);
}

// Starts the look and returns at its first real wait. The task is dropped on purpose: a QCoro task
// starts at once and runs on without its handle.
void WelcomePanel::lookForDemo()
{
    _lookForDemo();
}

QCoro::Task<void> WelcomePanel::_lookForDemo()
{
    // The panel may be deleted during the wait below. The pointer then turns null and no member
    // may be touched, so demoLookedFor() is not emitted either.
    QPointer<WelcomePanel> self(this);
    QCoro::Task<QString> looking = demoAtHand();
    const QString file = co_await looking;
    if (!self)
        co_return;
    m_demoFile = file;
    // Works both ways: a look that finds nothing hides a button shown earlier. If looks overlap,
    // the last to end decides.
    m_demo->setVisible(!file.isEmpty());
    emit demoLookedFor(!file.isEmpty());
}

// Goes from cheap to costly: the file must exist, then hold an address and keys, and only then is
// the network asked.
QCoro::Task<QString> WelcomePanel::demoAtHand()
{
    const QString file = Settings::demoFilePath();
    if (!QFileInfo::exists(file))
        co_return QString();
    const Settings demo = Settings::fromFile(file);
    if (demo.apiBase.isEmpty() || demo.apiKeys.isEmpty())
        co_return QString();
    HttpOptions options;
    // Bounds the request in time and size: 2 seconds in all and a body of at most 1,048,576 bytes.
    options.totalTimeoutMs = 2000;
    options.maxBodyBytes = 1024 * 1024;
    try {
        // any answer of the demo's catalogue will do: it is running
        QCoro::Task<HttpResponse> asking = httpGet(QUrl(demo.apiBase + QStringLiteral("/")), options);
        // The status is only compared with 0, so a 404 that comes back as a response counts as
        // much as a 200.
        const HttpResponse response = co_await asking;
        if (response.status > 0)
            co_return file;
    } catch (const std::exception&) {
    }
    // Reached when the request threw or gave no positive status; both simply mean that no demo is
    // at hand.
    co_return QString();
}
