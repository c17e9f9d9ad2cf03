/*
 * Builds the modal offer of a newer version from an AppUpdateInfo and reports what the user chose.
 * The constructor does nearly all the work: a title, a scroll area with the version sentence and
 * the release notes, and a row of two buttons. The dialog keeps the info as a member so that the
 * download button can pass it on when clicked. It downloads nothing itself; whoever is connected
 * to downloadRequested() takes over once the dialog has closed.
 */
#include "widgets/update_offer_dialog.h"

#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The colours go in with a single arg() call, which fills %1 to %3 in one pass. Hover and keyboard
// focus share one look.
QString filledButtonStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                          " padding: 8px 20px; font-weight: 600; }"
                          "QPushButton:hover, QPushButton:focus { background: %3; }")
        .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent), Theme::css(Theme::accentHover));
}

// The fill on hover and focus is the accent at 12 % opacity, so the dialog's surface shows
// through.
QString textButtonStyle()
{
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; border-radius: 18px;"
                          " padding: 8px 16px; font-weight: 600; }"
                          "QPushButton:hover, QPushButton:focus { background: %2; }")
        .arg(Theme::css(Theme::accent), Theme::css(Theme::withAlpha(Theme::accent, 0.12)));
}

} // namespace

// The ellipsis counts towards the limit: 40 characters stay whole, while 41 become the first 39
// plus "…", again 40.
QString UpdateOfferDialog::shownVersion(const QString& version)
{
    if (version.size() <= kMaxShownVersion)
        return version;
    return version.left(kMaxShownVersion - 1) + QStringLiteral("…");
}

// The version is cut before it goes in, so the sentence stays short however long the given text
// is.
QString UpdateOfferDialog::versionSentence(const QString& version)
{
    return QStringLiteral("Version %1 is available on the app store.").arg(shownVersion(version));
}

UpdateOfferDialog::UpdateOfferDialog(const AppUpdateInfo& info, QWidget* parent) : QDialog(parent), m_info(info)
{
    Theme::prepareDialog(*this, QStringLiteral("updateOfferDialog"), QStringLiteral("Update available"));
    setMinimumWidth(380);

    m_title = textLabel(QStringLiteral("Update available"), Theme::font(22), Qt::white, this);
    m_title->setObjectName(QStringLiteral("updateOfferTitle"));

    // the body scrolls when the release notes are long
    auto* body = new QWidget;
    // Leaves the body unpainted, like the viewport below, so the dialog's surface colour shows
    // behind the texts.
    body->setAutoFillBackground(false);
    m_message = textLabel(versionSentence(info.version), Theme::font(14), QColor(255, 255, 255, 220), body);
    m_message->setObjectName(QStringLiteral("updateOfferMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText); // the server's texts are never markup
    // Missing notes and notes made only of white space both become an empty string, so one test
    // below covers both.
    const QString notes = info.releaseNotes.value_or(QString()).trimmed();
    m_notes = textLabel(notes, Theme::font(14), QColor(255, 255, 255, 200), body);
    m_notes->setObjectName(QStringLiteral("updateOfferNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_message);
    if (!notes.isEmpty()) {
        bodyLayout->addSpacing(12);
        bodyLayout->addWidget(m_notes);
    } else {
        // The label is a child of the body but not in its layout, so without this it would show at
        // the body's top left, over the message.
        m_notes->hide();
    }
    // Takes the spare height, so short texts stay at the top.
    bodyLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("updateOfferBody"));
    scroll->setWidget(body);
    // The body follows the viewport's width, which makes the labels wrap; that is why no
    // horizontal scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Longer notes scroll from here on instead of making the dialog taller.
    scroll->setMaximumHeight(320);
    scroll->viewport()->setAutoFillBackground(false);

    m_later = new QPushButton(QStringLiteral("Later"), this);
    m_later->setObjectName(QStringLiteral("laterButton"));
    m_later->setStyleSheet(textButtonStyle());
    m_later->setCursor(Qt::PointingHandCursor);
    // Enter takes the focused button, and "Download & install" otherwise
    m_later->setAutoDefault(true);
    // (a lone "&" would mark a shortcut letter and vanish)
    m_download = new QPushButton(QStringLiteral("Download && install"), this);
    m_download->setObjectName(QStringLiteral("downloadInstallButton"));
    m_download->setStyleSheet(filledButtonStyle());
    m_download->setCursor(Qt::PointingHandCursor);
    m_download->setAutoDefault(true);
    m_download->setDefault(true);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(m_later);
    actions->addWidget(m_download);

    // "Later" closes the dialog if it is still open; "Download & install" closes it, then asks
    connect(m_later, &QPushButton::clicked, this, [this] {
        if (isVisible())
            reject();
    });
    connect(m_download, &QPushButton::clicked, this, [this] {
        // accept() hides the dialog before the signal goes out, so a receiver can open a window of
        // its own without this one in the way.
        accept();
        emit downloadRequested(m_info);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addSpacing(16);
    // The scroll area alone stretches, so it takes extra height up to its maximum.
    layout->addWidget(scroll, 1);
    layout->addSpacing(20);
    layout->addLayout(actions);
    // Puts the keyboard on the main action from the start, so that Space as well as Enter chooses
    // it.
    m_download->setFocus();
}
