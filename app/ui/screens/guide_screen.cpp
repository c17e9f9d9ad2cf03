/*
 * Shows the programme guide as a page and one programme's details as a dialog over it.
 * GuideScreen::open builds the page, picks its starting row and pushes it on the navigator. When
 * the grid view reports an activated programme, openDetails checks the position against the guide
 * and puts up a ProgrammeDetails. That dialog's watch signal runs the callback the page was
 * created with. The dialog deletes itself on closing, so the page tracks it through a guarded
 * pointer.
 */
#include "screens/guide_screen.h"

#include "widgets/guide_grid_view.h"
#include "widgets/guide_now.h"
#include "widgets/navigator.h"
#include "widgets/page_top_bar.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ProgrammeDetails::ProgrammeDetails(const IPTVChannel& channel, const GuideProgramme& programme, QWidget* parent)
    : QDialog(parent)
{
    Theme::prepareDialog(*this, QStringLiteral("programmeDetails"), programme.title);
    setMinimumWidth(480);
    setMaximumWidth(640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);

    // Blank text makes no label, so neither the layout nor m_texts has a gap for it. The order of
    // the calls below is both the order on screen and the order texts() returns.
    const auto add = [&](const QString& text, const QFont& font, const QColor& colour, const char* name) {
        if (text.trimmed().isEmpty())
            return;
        QLabel* label = textLabel(text, font, colour, this);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        m_texts << label;
    };
    add(channel.name + QStringLiteral(" · ") + GuideNow::dayAndSpanText(programme.start, programme.stop),
        Theme::font(13, QFont::Medium), Theme::accent, "programmeTime");
    add(programme.title, Theme::font(22, QFont::Bold), Qt::white, "programmeTitle");
    add(programme.subTitle, Theme::font(15, QFont::Medium), Theme::withAlpha(Qt::white, 0.85), "programmeSubTitle");
    // Episode "S1 E2" and category "News" give "S1 E2 · News", and one alone stands without the
    // dot. With both blank the joined text is empty and add() leaves the line out.
    QStringList facts;
    if (!programme.episode.trimmed().isEmpty())
        facts << programme.episode.trimmed();
    if (!programme.category.trimmed().isEmpty())
        facts << programme.category.trimmed();
    add(facts.join(QStringLiteral(" · ")), Theme::font(13), Theme::grey, "programmeFacts");
    // The extra gap belongs to the description, so it is added only when that label will follow.
    if (!programme.description.trimmed().isEmpty())
        layout->addSpacing(4);
    add(programme.description, Theme::font(14), Theme::withAlpha(Qt::white, 0.8), "programmeDescription");
    layout->addSpacing(12);

    auto* buttons = new QDialogButtonBox(this);
    m_watch = buttons->addButton(QStringLiteral("Watch"), QDialogButtonBox::AcceptRole);
    m_watch->setObjectName(QStringLiteral("watchButton"));
    m_watch->setIcon(Theme::icon(QStringLiteral("play_arrow"), Theme::onAccent));
    m_watch->setCursor(Qt::PointingHandCursor);
    m_watch->setDefault(true);
    m_watch->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                       " padding: 7px 22px; font-weight: bold; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:focus { border: 2px solid white; }")
            .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent), Theme::css(Theme::accentHover)));
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeDetailsButton"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,20); color: white; border: none;"
                                        " border-radius: 16px; padding: 7px 22px; }"
                                        "QPushButton:hover { background: rgba(255,255,255,40); }"
                                        "QPushButton:focus { border: 2px solid white; }"));
    // accept() comes first: it closes the dialog and emits finished, so the guide page takes the
    // keyboard back before the player is asked for. The other way round, the guide would take the
    // focus from whatever the watch callback opens. The deletion on close is deferred, so the
    // signal can still be sent from here.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        accept();
        emit watchRequested();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QStringList ProgrammeDetails::texts() const
{
    QStringList out;
    for (const QLabel* label : m_texts)
        out << label->text();
    return out;
}

GuideScreen::GuideScreen(std::shared_ptr<const ProgrammeGuide> guide, const QList<IPTVChannel>& channels,
                         const QList<int>& guideChannels, Watch watch, QWidget* parent)
    : Page(QStringLiteral("guideScreen"), Bar::Top, parent), m_watch(std::move(watch))
{
    topBar()->setTitle(QStringLiteral("TV Guide"));
    m_view = new GuideGridView(this);
    QToolButton* now = PageTopBar::iconButton(QStringLiteral("schedule"), QStringLiteral("Back to now (Home)"), this);
    now->setObjectName(QStringLiteral("guideNowButton"));
    // The button works by mouse only, which leaves the arrow keys with the grid.
    now->setFocusPolicy(Qt::NoFocus);
    connect(now, &QToolButton::clicked, m_view, &GuideGridView::goToNow);
    topBar()->addTrailing(now);
    m_view->setContent(std::move(guide), channels, guideChannels);
    connect(m_view, &GuideGridView::programmeActivated, this, &GuideScreen::openDetails);
    m_empty = textLabel(QStringLiteral("No programme information for these channels"), Theme::font(16), Theme::grey,
                        this);
    m_empty->setObjectName(QStringLiteral("noGuideText"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Only the channel list decides between grid and message: channels without a single programme
    // still get the grid.
    const bool empty = channels.isEmpty();
    m_view->setVisible(!empty);
    m_empty->setVisible(empty);
    // Both widgets share the column, but exactly one is visible and a hidden one takes no room.
    column()->addWidget(m_view, 1);
    column()->addWidget(m_empty, 1);
    setFocusProxy(m_view);
}

GuideScreen* GuideScreen::open(QWidget* from, std::shared_ptr<const ProgrammeGuide> guide,
                               const QList<IPTVChannel>& channels, const QList<int>& guideChannels, Watch watch,
                               int row)
{
    // The navigator is looked up before the page is built, so the nullptr return leaves nothing to
    // delete.
    Navigator* nav = Navigator::of(from);
    if (!nav)
        return nullptr;
    auto* page = new GuideScreen(std::move(guide), channels, guideChannels, std::move(watch));
    // Row 0 or a negative row leaves the view where setContent put it. A later row is made current
    // before the push, so the page first appears there.
    if (row > 0)
        page->view()->setCurrent(row);
    nav->push(page);
    return page;
}

void GuideScreen::openDetails(int row, int index)
{
    const ProgrammeGuide* guide = m_view->guide();
    const int channel = m_view->guideChannelAt(row);
    // A row of the view and a channel of the guide are different numbers, and a negative channel
    // means the row has no guide data. The tests run left to right, so the guide is known to exist
    // before its programmes are counted. A position that fails any test opens nothing.
    if (!guide || channel < 0 || index < 0 || index >= guide->programmeCount(channel))
        return;
    if (m_details)
        m_details->close();
    auto* details = new ProgrammeDetails(m_view->channelAt(row), guide->programme(channel, index), this);
    details->setAttribute(Qt::WA_DeleteOnClose);
    // A copy goes into the connection, so Watch plays the channel the dialog was opened for
    // whatever the row holds by then.
    const IPTVChannel playing = m_view->channelAt(row);
    connect(details, &ProgrammeDetails::watchRequested, this, [this, playing] {
        if (m_watch)
            m_watch(playing);
    });
    connect(details, &QDialog::finished, this, [this] {
        // the keys come back to the guide (without a window manager, nothing gives the
        // window the keyboard again when the dialog goes)
        window()->activateWindow();
        m_view->setFocus(Qt::OtherFocusReason);
    });
    m_details = details;
    // open() returns at once, with the dialog modal to its window; the outcome arrives through the
    // two connections above.
    details->open();
}
