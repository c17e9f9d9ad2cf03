/*
 * Lists the keyboard shortcuts as key caps with their actions in a scrolling dialog, of which
 * present() keeps one open at a time. entries() gives the rows in display order, and the
 * constructor walks them once, starting a new heading where the group changes. The texts are for
 * reading and bind no keys, so a change to a key's handling has to be repeated here by hand.
 * present() takes the dialog's size from its finished layout, which is why the constructor fills
 * everything in first.
 */
#include "widgets/shortcuts_dialog.h"

#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QList<ShortcutsDialog::Entry> ShortcutsDialog::entries()
{
    const QString everywhere = QStringLiteral("Everywhere");
    const QString browsing = QStringLiteral("Browsing");
    const QString title = QStringLiteral("Title player");
    const QString channels = QStringLiteral("Live TV channels");
    const QString live = QStringLiteral("Live TV player");
    const QString guide = QStringLiteral("TV guide");
    // Entries of one group have to stand together: the constructor compares a group with the one
    // just before it, so a group split in two would get two headings.
    return {
        {everywhere, QStringLiteral("Ctrl+F, /"), QStringLiteral("Search")},
        {everywhere, QStringLiteral("Ctrl+1 … Ctrl+4"), QStringLiteral("Home, Movies, Series, Live TV")},
        {everywhere, QStringLiteral("Esc, Alt+Left, Backspace"), QStringLiteral("Back")},
        {everywhere, QStringLiteral("F11"), QStringLiteral("Full screen on or off")},
        {everywhere, QStringLiteral("F1"), QStringLiteral("These shortcuts")},
        {everywhere, QStringLiteral("Ctrl+,"), QStringLiteral("Settings")},
        {browsing, QStringLiteral("Tab, Shift+Tab"), QStringLiteral("Next or previous control")},
        {browsing, QStringLiteral("Arrow keys"), QStringLiteral("Move along a row or grid, between rows")},
        {browsing, QStringLiteral("Enter, Space"), QStringLiteral("Open or press")},
        {browsing, QStringLiteral("Delete, Menu"), QStringLiteral("Remove from Continue Watching")},
        {channels, QStringLiteral("F"), QStringLiteral("Add the focused channel to Favourites, or remove it")},
        {channels, QStringLiteral("Menu, Shift+F10"), QStringLiteral("The focused channel's menu (Play, Favourites)")},
        {channels, QStringLiteral("G"), QStringLiteral("The TV guide (not while typing in the search)")},
        {guide, QStringLiteral("Left, Right"), QStringLiteral("The programme before or after")},
        {guide, QStringLiteral("Up, Down"), QStringLiteral("The channel above or below, at the same time")},
        {guide, QStringLiteral("Page Up, Page Down"), QStringLiteral("A page of channels up or down")},
        {guide, QStringLiteral("Home"), QStringLiteral("Back to now")},
        {guide, QStringLiteral("Enter, click"), QStringLiteral("The programme's details, with Watch")},
        {guide, QStringLiteral("Shift+wheel"), QStringLiteral("Move in time")},
        {title, QStringLiteral("Space"), QStringLiteral("Play or pause")},
        {title, QStringLiteral("F, F11, double-click"), QStringLiteral("Full screen on or off")},
        {title, QStringLiteral("Esc"), QStringLiteral("Leave full screen, then the player")},
        {title, QStringLiteral("M"), QStringLiteral("Sound on or off")},
        {title, QStringLiteral("Up, Down"), QStringLiteral("Volume up or down")},
        {title, QStringLiteral("Left, Right"), QStringLiteral("Back or forward 10 seconds (where the video allows)")},
        {title, QStringLiteral("N, P"), QStringLiteral("Next or previous episode")},
        {live, QStringLiteral("Space"), QStringLiteral("Play or pause")},
        {live, QStringLiteral("F, F11, double-click"), QStringLiteral("Full screen on or off")},
        {live, QStringLiteral("Esc"), QStringLiteral("Leave full screen, then the player")},
        {live, QStringLiteral("M"), QStringLiteral("Sound on or off")},
        {live, QStringLiteral("Up, Down"), QStringLiteral("Volume up or down")},
        {live, QStringLiteral("Left, Right"), QStringLiteral("Seek (native player)")},
        {live, QStringLiteral("Q"), QStringLiteral("Picture quality (native player, when the stream offers several)")},
    };
}

namespace {
// A key cap: the keys in a rounded box.
QLabel* keyCap(const QString& keys, QWidget* parent)
{
    QLabel* label = textLabel(keys, Theme::font(13, QFont::Bold), Theme::accent, parent);
    // Both colours go into one arg() call, which fills the two places in a single pass, so text
    // from the first cannot be taken for a placeholder.
    label->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 3px 8px; background: %2; }")
            .arg(Theme::css(Theme::withAlpha(Theme::accent, 0.5)), Theme::css(Theme::withAlpha(Theme::accent, 0.08))));
    return label;
}
} // namespace

ShortcutsDialog::ShortcutsDialog(QWidget* parent) : QDialog(parent)
{
    Theme::prepareDialog(*this, QStringLiteral("shortcutsDialog"), QStringLiteral("Keyboard shortcuts"));
    setMinimumWidth(520);

    // Created without a parent, as setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* grid = new QGridLayout(body);
    // The 8 px on the right keep the text clear of the vertical scroll bar.
    grid->setContentsMargins(0, 0, 8, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    // The spare width goes to the actions, while the key caps keep the width they need.
    grid->setColumnStretch(1, 1);
    int row = 0;
    QString group;
    for (const Entry& e : entries()) {
        if (e.group != group) {
            group = e.group;
            QLabel* heading = textLabel(group, Theme::font(15, QFont::Bold), Qt::white, body);
            // Later headings get 12 px above them to part the groups; the first one starts flush
            // with the top.
            heading->setContentsMargins(0, row ? 12 : 0, 0, 2);
            // A heading takes a row of its own across both columns: the first is in row 0, its six
            // entries in rows 1 to 6, and the next heading in row 7.
            grid->addWidget(heading, row++, 0, 1, 2);
        }
        // The row number moves on with the action below, so the cap and its action share a row.
        // The alignment keeps the cap's box at its own size; without it the border would stretch
        // to the widest cap in the column.
        grid->addWidget(keyCap(e.keys, body), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        QLabel* action = textLabel(e.action, Theme::font(13), Theme::withAlpha(Qt::white, 0.85), body);
        action->setWordWrap(true);
        grid->addWidget(action, row++, 1);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("shortcutsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the view, which gives the actions a width to wrap in. With the
    // horizontal bar switched off, text wider than the view could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Comes after the grid is filled, as the scroll area works from the size of the body's layout.
    scroll->setWidget(body);
    // A long list asks for at least 300 px and scrolls within them; a short one asks for its own
    // height and a little more, so a body of 200 gives 204.
    scroll->setMinimumHeight(qMin(300, body->sizeHint().height() + 4));

    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes the button emit rejected(), so Close ends the dialog through the same
    // reject() as the Esc key.
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeShortcutsButton"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(textLabel(QStringLiteral("Keyboard shortcuts"), Theme::font(20, QFont::Bold), Qt::white, this));
    // The stretch gives extra height to the list, while the title and the button row keep theirs.
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
}

ShortcutsDialog* ShortcutsDialog::present(QWidget* parent)
{
    // A QPointer turns null by itself once the dialog is deleted. A plain pointer would dangle
    // after the first close, and the next call would use it.
    static QPointer<ShortcutsDialog> open;
    // While a dialog is open it is brought to the front and returned, and `parent` is not used.
    if (open) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* dialog = new ShortcutsDialog(parent);
    // Closing deletes the dialog, which empties `open` and lets the next call build a new one. A
    // caller that keeps the returned pointer has to expect it to go the same way.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // as tall as the list, within the window it opens over
    const int room = parent ? parent->window()->height() - 100 : 700;
    // The height stays between 360 and 600 unless the layout needs more: a window 900 high leaves
    // 800 and gives 600, one of 500 gives 400, and one of 400 leaves 300 and gives 360. Without a
    // parent the 700 also ends at 600.
    dialog->resize(dialog->sizeHint().width(), qMax(dialog->minimumSizeHint().height(), qMin(600, qMax(room, 360))));
    // Shows the dialog modal to its window and returns at once, unlike exec(), so the caller gets
    // the pointer while the dialog is still up.
    dialog->open();
    open = dialog;
    return dialog;
}
