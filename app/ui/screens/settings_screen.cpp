/*
 * Builds one scrolling page with three sections: playlists and their guides, catalogue keys, and
 * the values the player sends. Changes are applied one by one, as a field is finished or a button
 * clicked; there is no common save step. Playlist changes go to PlaylistSources, whose signals
 * make the rows anew; keys go through SecretStore in a coroutine and then into Settings; player
 * values are written through SettingsWriter. Each section reports in a message label of its own.
 * The sections must be built before the rows and key labels are filled, because filling uses the
 * widgets they create.
 */
#include "screens/settings_screen.h"

#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/settings_writer.h"
#include "services/catalogue_key_check.h"
#include "services/guide_service.h"
#include "widgets/navigator.h"
#include "widgets/notice.h"
#include "widgets/page_top_bar.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The border is there without focus too, only transparent, so gaining focus colours it and does
// not shift the text.
const QString kFieldStyle = QStringLiteral(
    "QLineEdit { background: rgba(255,255,255,20); color: white; border: 1px solid transparent; border-radius: 8px;"
    " padding: 6px 10px; selection-background-color: %1; selection-color: %2; }"
    "QLineEdit:focus { border: 1px solid %1; }");

// %1, the accent colour, fills both the selection and the focus border; %2 is the colour of
// selected text.
QString fieldStyle()
{
    return kFieldStyle.arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent));
}

QPushButton* button(const QString& text, bool primary, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(false);
    if (primary) {
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent;"
                           " border-radius: 16px; padding: 6px 18px; font-weight: bold; }"
                           "QPushButton:hover { background: %3; }"
                           "QPushButton:focus { border: 2px solid white; }")
                .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent), Theme::css(Theme::accentHover)));
    } else {
        b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,24); color: white;"
                                        " border: 2px solid transparent; border-radius: 14px; padding: 4px 12px; }"
                                        "QPushButton:hover { background: rgba(255,255,255,40); }"
                                        "QPushButton:disabled { color: rgba(255,255,255,80); }"
                                        "QPushButton:focus { border: 2px solid %1; }")
                             .arg(Theme::css(Theme::accent)));
    }
    return b;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    QLabel* label = textLabel(text, Theme::font(18, QFont::Bold), Qt::white, parent);
    label->setAccessibleName(text);
    return label;
}

// The text can be selected with the mouse, so that an address or an error can be copied.
QLabel* note(const QString& text, QWidget* parent, const QColor& colour = Theme::grey)
{
    QLabel* label = textLabel(text, Theme::font(13), colour, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The style is tied to the object name, so it reaches the frame and not the fields and buttons
// inside it. A caller that gives the card another name takes its background away.
QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("settingsCard"));
    frame->setStyleSheet(QStringLiteral("#settingsCard { background: rgba(255,255,255,10); border-radius: 12px; }"));
    return frame;
}

// An empty text hides the label, which is how callers clear a message. The colour goes through the
// palette, in the role a label draws its text with: amber for a problem, grey otherwise.
void setMessage(QLabel* label, const QString& text, bool problem)
{
    label->setText(text);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, problem ? Theme::amber : Theme::grey);
    label->setPalette(pal);
    label->setVisible(!text.isEmpty());
}

// A negative count leaves the channel part out, while 0 is shown as "0 channels". The last result
// is left out when the refresh went well and its text holds " channel", since the count already
// says it; the text of a failure is kept. With 1200 channels, a valid time and the good result
// "1200 channels", an English locale gives "1,200 channels · refreshed " and the time. With
// nothing to tell, the line is "Not loaded yet".
QString statusLine(const PlaylistSources::Source& source)
{
    QStringList parts;
    if (source.channelCount >= 0)
        parts << (source.channelCount == 1 ? QStringLiteral("1 channel")
                                           : QStringLiteral("%L1 channels").arg(source.channelCount));
    if (source.lastRefresh.isValid())
        parts << QStringLiteral("refreshed ") + QLocale().toString(source.lastRefresh, QLocale::ShortFormat);
    if (!source.lastResult.isEmpty() && !(source.lastOk && source.lastResult.contains(QLatin1String(" channel"))))
        parts << source.lastResult;
    if (parts.isEmpty())
        return QStringLiteral("Not loaded yet");
    return parts.join(QStringLiteral(" · "));
}

// Ties a settings key to the label of its field. The key is also taken apart at the slash:
// native_player/referer is saved under the group native_player, and its field gets the object name
// refererField.
struct PlayerKey {
    const char* key;
    const char* label;
};
const PlayerKey kPlayerKeys[] = {
    {"native_player/user_agent", "User-Agent"},
    {"native_player/referer", "Referer"},
    {"native_player/requested_with", "X-Requested-With"},
    {"streaming/server_list_url", "Streaming server list address"},
};

// The last line is the answer for any key not matched above, so a new entry in kPlayerKeys needs a
// branch of its own here, or its field would show the server list address.
QString playerValue(const Settings& s, const QString& key)
{
    if (key == QLatin1String("native_player/user_agent"))
        return s.userAgent;
    if (key == QLatin1String("native_player/referer"))
        return s.referer;
    if (key == QLatin1String("native_player/requested_with"))
        return s.requestedWith;
    return s.serverListUrl;
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent) : Page(QStringLiteral("settingsScreen"), Bar::Top, parent)
{
    topBar()->setTitle(QStringLiteral("Settings"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so long notes wrap; with the horizontal bar off
    // there would be no bar to reach text running past the edge.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the area, its viewport nor the content paints a background, so the page's own shows
    // through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 8, 24, 32);
    layout->setSpacing(24);
    // where the changes go, when it is not the settings file (read-only, damaged)
    QString why;
    SettingsWriter::targetFile(&why);
    QLabel* where = note(why, content, Theme::amber);
    where->setObjectName(QStringLiteral("settingsFileNote"));
    where->setVisible(!why.isEmpty());
    layout->addWidget(where);
    layout->addWidget(_buildSourcesSection());
    layout->addWidget(_buildCatalogueSection());
    layout->addWidget(_buildPlayerSection());
    layout->addStretch(1);
    // The content is handed over with its layout already set, which QScrollArea needs to size it;
    // the scroll area owns it from here.
    m_scroll->setWidget(content);
    column()->addWidget(m_scroll, 1);

    PlaylistSources* sources = PlaylistSources::instance();
    connect(sources, &PlaylistSources::sourcesChanged, this, &SettingsScreen::_rebuildSourceRows);
    // Every status change remakes the rows, but only the playlist added last also gets a message.
    // m_justAdded is cleared at its first report, so later refreshes of the same playlist do not
    // announce it as added again. The source is looked up afresh and may be gone by then.
    connect(sources, &PlaylistSources::statusChanged, this, [this](const QString& id) {
        _rebuildSourceRows();
        if (id != m_justAdded)
            return;
        m_justAdded.clear();
        if (const std::optional<PlaylistSources::Source> s = PlaylistSources::instance()->source(id))
            _showSourcesMessage(QStringLiteral("Added %1: %2").arg(s->name, s->lastResult), !s->lastOk);
    });
    // The signals only tell of later changes, so the first rows and key labels are filled here.
    _rebuildSourceRows();
    _showKeys();
}

SettingsScreen::~SettingsScreen() = default;

// Answers nullptr when `from` has no navigator. When a settings page is already on top it is given
// back, so asking twice does not stack two; one lower in the stack is not looked for.
SettingsScreen* SettingsScreen::open(QWidget* from)
{
    Navigator* nav = Navigator::of(from);
    if (!nav)
        return nullptr;
    if (auto* shown = qobject_cast<SettingsScreen*>(nav->top()))
        return shown;
    auto* page = new SettingsScreen;
    nav->push(page);
    return page;
}

// ---- Live TV sources

QWidget* SettingsScreen::_buildSourcesSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("Live TV sources"), section));
    column->addWidget(note(QStringLiteral("Playlists by address (http or https) or from a file (.m3u, .m3u8, .json). "
                                          "Live TV shows their channels together."),
                           section));
    auto* list = new QWidget(section);
    // The rows have a layout of their own, so that _rebuildSourceRows can empty it without
    // touching the heading, the form or the guide line.
    m_sourceList = new QVBoxLayout(list);
    m_sourceList->setContentsMargins(0, 0, 0, 0);
    m_sourceList->setSpacing(8);
    column->addWidget(list);

    m_openAdd = button(QStringLiteral("Add playlist"), true, section);
    m_openAdd->setObjectName(QStringLiteral("openAddForm"));
    // A lambda stands between the two because clicked carries a bool and openAddForm takes an
    // address.
    connect(m_openAdd, &QPushButton::clicked, this, [this] { openAddForm(); });
    column->addWidget(m_openAdd, 0, Qt::AlignLeft);

    m_addForm = card(section); // (its name is the card's style's)
    auto* form = new QHBoxLayout(m_addForm);
    form->setContentsMargins(12, 10, 12, 10);
    form->setSpacing(8);
    m_addressField = new QLineEdit(m_addForm);
    m_addressField->setObjectName(QStringLiteral("addressField"));
    m_addressField->setPlaceholderText(QStringLiteral("https://… or a file on this computer"));
    m_addressField->setAccessibleName(QStringLiteral("Playlist address"));
    m_addressField->setStyleSheet(fieldStyle());
    // Return in the field and the Add button take the same path.
    connect(m_addressField, &QLineEdit::returnPressed, this, &SettingsScreen::_addFromForm);
    form->addWidget(m_addressField, 1);
    m_addButton = button(QStringLiteral("Add"), true, m_addForm);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    connect(m_addButton, &QPushButton::clicked, this, &SettingsScreen::_addFromForm);
    form->addWidget(m_addButton);
    m_chooseFile = button(QStringLiteral("Choose file…"), false, m_addForm);
    m_chooseFile->setObjectName(QStringLiteral("chooseFileButton"));
    connect(m_chooseFile, &QPushButton::clicked, this, &SettingsScreen::_chooseFile);
    form->addWidget(m_chooseFile);
    QPushButton* cancel = button(QStringLiteral("Cancel"), false, m_addForm);
    // Cancel only hides the form: the typed address stays and is there, selected, when the form
    // opens again.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_addForm->hide();
        m_openAdd->show();
        m_openAdd->setFocus(Qt::OtherFocusReason);
    });
    form->addWidget(cancel);
    m_addForm->hide();
    column->addWidget(m_addForm);

    m_sourcesMessage = note(QString(), section);
    m_sourcesMessage->setObjectName(QStringLiteral("sourcesMessage"));
    m_sourcesMessage->hide();
    column->addWidget(m_sourcesMessage);

    // the programme guide: where it stands, and a fetch on demand
    auto* guideRow = new QHBoxLayout;
    guideRow->setSpacing(8);
    GuideService* guide = GuideService::instance();
    m_guideStatus = note(QString(), section);
    m_guideStatus->setObjectName(QStringLiteral("guideStatus"));
    // Called once for the text at hand, then at each status change. The label is the connection's
    // context, so the calls end with the label even though the guide service lives on.
    auto showGuide = [this, guide] {
        const QString status = guide->status();
        m_guideStatus->setText(QStringLiteral("Programme guide: ")
                               + (status.isEmpty() ? QStringLiteral("not read yet") : status));
    };
    showGuide();
    connect(guide, &GuideService::statusChanged, m_guideStatus, showGuide);
    guideRow->addWidget(m_guideStatus, 1);
    QPushButton* refreshGuide = button(QStringLiteral("Refresh guide"), false, section);
    refreshGuide->setObjectName(QStringLiteral("refreshGuideButton"));
    connect(refreshGuide, &QPushButton::clicked, guide, [guide] { guide->refresh(true); });
    guideRow->addWidget(refreshGuide);
    column->addLayout(guideRow);
    return section;
}

// Finds a row by the sourceId property that _buildSourceRow sets on it. The "No playlist yet."
// note carries no such property, so a real id without a row gives nullptr.
QWidget* SettingsScreen::sourceRow(const QString& id) const
{
    for (int i = 0; i < m_sourceList->count(); ++i) {
        QWidget* row = m_sourceList->itemAt(i)->widget();
        if (row && row->property("sourceId").toString() == id)
            return row;
    }
    return nullptr;
}

// Throws all rows away and makes them anew from PlaylistSources, so the order, the states of the
// buttons and the status lines come from one place. Widgets of a row must not be kept across this
// call; look them up again with sourceRow.
void SettingsScreen::_rebuildSourceRows()
{
    // the control in focus in a row stays in focus in the row made anew
    QWidget* focus = focusWidget();
    // Climbs from the control in focus to the card that carries a sourceId. The id and the
    // control's object name together find its counterpart in the new row, so these object names
    // must stay the same from one build to the next. With focus outside the rows, nothing is
    // noted.
    for (QWidget* w = focus; w && w != this; w = w->parentWidget()) {
        if (w->property("sourceId").isValid()) {
            m_focusAfterRebuild = w->property("sourceId").toString();
            m_focusControl = focus->objectName();
            break;
        }
    }
    // a name being typed is not taken from under the viewer
    if (auto* field = qobject_cast<QLineEdit*>(focus);
        field
        && (field->objectName() == QLatin1String("nameField") || field->objectName() == QLatin1String("guideField"))
        && field->isModified())
        return;
    // takeAt hands over the layout item but leaves the widget alive. It is hidden at once, so that
    // old and new rows are not seen together, but deleted later, because this can run inside a
    // signal of a control in that very row: a refused rename calls it from the name field's own
    // handler.
    while (QLayoutItem* item = m_sourceList->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<PlaylistSources::Source> sources = PlaylistSources::instance()->sources();
    if (sources.isEmpty()) {
        QLabel* none = note(QStringLiteral("No playlist yet."), this);
        none->setObjectName(QStringLiteral("noSourcesNote"));
        m_sourceList->addWidget(none);
    }
    for (int i = 0; i < sources.size(); ++i)
        m_sourceList->addWidget(_buildSourceRow(sources.at(i), i, int(sources.size())));
    if (!m_focusAfterRebuild.isEmpty()) {
        if (QWidget* row = sourceRow(m_focusAfterRebuild)) {
            // The same control may be disabled in its new place. Moving the second row up with its
            // ↑ button makes it the first, where ↑ is off, so focus goes to the name field
            // instead.
            QWidget* target = row->findChild<QWidget*>(m_focusControl);
            if (!target || !target->isEnabled())
                target = row->findChild<QWidget*>(QStringLiteral("nameField"));
            if (target)
                target->setFocus(Qt::OtherFocusReason);
        }
        // Forgotten even when the row is gone, so that a later rebuild does not pull focus to it.
        m_focusAfterRebuild.clear();
    }
}

QWidget* SettingsScreen::_buildSourceRow(const PlaylistSources::Source& source, int index, int count)
{
    QFrame* row = card(this);
    row->setProperty("sourceId", source.id);
    auto* grid = new QVBoxLayout(row);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* name = new QLineEdit(source.name, row);
    name->setObjectName(QStringLiteral("nameField"));
    name->setAccessibleName(QStringLiteral("Playlist name"));
    name->setStyleSheet(fieldStyle());
    name->setFont(Theme::font(15, QFont::DemiBold));
    // The handlers below keep a copy of the id, not `source` or `index`: they run long after this
    // call, when the reference may be dead and the row may stand elsewhere.
    const QString id = source.id;
    connect(name, &QLineEdit::editingFinished, this, [this, name, id] {
        if (!name->isModified())
            return;
        // Cleared before the call for two reasons. editingFinished can come again for the same
        // text, by Return and then by loss of focus, and must not save it twice; and
        // _rebuildSourceRows gives up while a field in focus counts as modified, so a rebuild
        // after this edit would stop there.
        name->setModified(false);
        const QString error = PlaylistSources::instance()->rename(id, name->text());
        _showSourcesMessage(error.isEmpty() ? PlaylistSources::instance()->saveNote() : error, !error.isEmpty());
        // A refused name is replaced by the stored one through the rebuild. `name` belongs to a
        // discarded row after this, so nothing may follow that uses it.
        if (!error.isEmpty())
            _rebuildSourceRows();
    });
    top->addWidget(name, 1);
    // Makes one button of the row. It captures by reference, which holds because it is only called
    // while this function runs; the actions handed to it live on with the buttons and so capture
    // by value.
    auto add = [&](const QString& text, const QString& objectName, const QString& accessible, bool enabled,
                   std::function<void()> action) {
        QPushButton* b = button(text, false, row);
        b->setObjectName(objectName);
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, std::move(action));
        top->addWidget(b);
    };
    // Saves nothing itself: it selects the name for typing, and the field's editingFinished
    // handler does the saving.
    add(QStringLiteral("Rename"), QStringLiteral("renameButton"), QStringLiteral("Rename"), true, [name] {
        name->setFocus(Qt::OtherFocusReason);
        name->selectAll();
    });
    add(QStringLiteral("Refresh now"), QStringLiteral("refreshButton"), QStringLiteral("Refresh now"), true,
        [this, id] {
            _showSourcesMessage(QStringLiteral("Refreshing…"), false);
            PlaylistSources::instance()->requestRefresh(id);
        });
    // The ends of the list have no neighbour to change places with. Of three rows, index 0 has
    // only ↓, index 1 both and index 2 only ↑; a single row has neither.
    add(QStringLiteral("↑"), QStringLiteral("upButton"), QStringLiteral("Move up"), index > 0, [this, id] {
        const QString error = PlaylistSources::instance()->move(id, -1);
        _showSourcesMessage(error, !error.isEmpty());
    });
    add(QStringLiteral("↓"), QStringLiteral("downButton"), QStringLiteral("Move down"), index + 1 < count, [this, id] {
        const QString error = PlaylistSources::instance()->move(id, +1);
        _showSourcesMessage(error, !error.isEmpty());
    });
    add(QStringLiteral("Remove"), QStringLiteral("removeButton"), QStringLiteral("Remove"), true,
        [this, id] { _removeSource(id); });
    grid->addLayout(top);
    QLabel* address = note(QDir::toNativeSeparators(source.address), row);
    address->setObjectName(QStringLiteral("addressText"));
    grid->addWidget(address);
    // the guide of this playlist: the viewer's address, else the one its header names
    auto* guide = new QLineEdit(source.guideAddress, row);
    guide->setObjectName(QStringLiteral("guideField"));
    guide->setAccessibleName(QStringLiteral("Guide address"));
    guide->setPlaceholderText(
        QStringLiteral("Guide address (XMLTV, http or https); empty: the one the playlist names"));
    guide->setStyleSheet(fieldStyle());
    connect(guide, &QLineEdit::editingFinished, this, [this, guide, id] {
        if (!guide->isModified())
            return;
        // Cleared before the call for the same reasons as in the name field.
        guide->setModified(false);
        const QString error = PlaylistSources::instance()->setGuideAddress(id, guide->text());
        _showSourcesMessage(error.isEmpty() ? PlaylistSources::instance()->saveNote() : error, !error.isEmpty());
        // a refused address stays in the field, chosen, so that it can be corrected
        if (!error.isEmpty()) {
            guide->setFocus(Qt::OtherFocusReason);
            guide->selectAll();
        }
    });
    grid->addWidget(guide);
    // Amber needs a refresh that took place and failed. A playlist not refreshed yet has no valid
    // time and stays grey, whatever lastOk says.
    QLabel* status = note(statusLine(source), row,
                          source.lastOk || !source.lastRefresh.isValid() ? Theme::grey : Theme::amber);
    status->setObjectName(QStringLiteral("statusText"));
    grid->addWidget(status);
    return row;
}

void SettingsScreen::openAddForm(const QString& address)
{
    m_openAdd->hide();
    m_addForm->show();
    // Without an address, the text left from a cancelled or refused attempt stays, and is selected
    // below so that typing replaces it.
    if (!address.isEmpty())
        m_addressField->setText(address);
    m_addressField->setFocus(Qt::OtherFocusReason);
    m_addressField->selectAll();
    // The form was shown just now and has its place only after the layout has run, so scrolling
    // waits for the next turn of the event loop. With `this` as context the call is dropped if the
    // page goes first.
    QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_addForm); });
}

void SettingsScreen::_addFromForm()
{
    QString newId;
    // The error text is the answer: empty means added, and newId then names the new playlist.
    const QString error = PlaylistSources::instance()->add(m_addressField->text(), QString(), &newId);
    if (!error.isEmpty()) {
        _showSourcesMessage(error, true);
        m_addressField->setFocus(Qt::OtherFocusReason);
        return; // what was typed stays, to be mended
    }
    const std::optional<PlaylistSources::Source> added = PlaylistSources::instance()->source(newId);
    // From here the statusChanged handler in the constructor waits for this id and replaces the
    // "are loading" message with the outcome.
    m_justAdded = newId;
    const QString saved = PlaylistSources::instance()->saveNote();
    // Put together from two optional parts: the playlist's name when it can be looked up, and the
    // save note when there is one.
    _showSourcesMessage((added ? QStringLiteral("Added %1; its channels are loading.").arg(added->name) : QString())
                            + (saved.isEmpty() ? QString() : QStringLiteral(" ") + saved),
                        false);
    m_addressField->clear();
    m_addForm->hide();
    m_openAdd->show();
    m_openAdd->setFocus(Qt::OtherFocusReason);
}

// open() returns at once, so the choice arrives later through fileSelected, and the dialog deletes
// itself on closing. The chosen path goes through the address field and _addFromForm like a typed
// one; when it is refused, it stays in the field.
void SettingsScreen::_chooseFile()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose a playlist"), QDir::homePath(),
                                   QStringLiteral("Playlists (*.m3u *.m3u8 *.json);;All files (*)"));
    dialog->setObjectName(QStringLiteral("playlistFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SettingsScreen> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (!self)
            return;
        self->m_addressField->setText(file);
        self->_addFromForm();
    });
    dialog->open();
}

// remove fills `removed` with the playlist and its place in the list, the two things restore needs
// to put it back where it was. Both are copied into the Undo action, because that runs after this
// function has ended.
void SettingsScreen::_removeSource(const QString& id)
{
    std::optional<std::pair<PlaylistSources::Source, int>> removed;
    const QString error = PlaylistSources::instance()->remove(id, &removed);
    if (!error.isEmpty() || !removed) {
        _showSourcesMessage(error, true);
        return;
    }
    _showSourcesMessage(QString(), false);
    const PlaylistSources::Source gone = removed->first;
    const int at = removed->second;
    QPointer<SettingsScreen> self(this);
    Notice::show(this, QStringLiteral("Removed %1").arg(gone.name),
                 Notice::Action{QStringLiteral("Undo"),
                                [self, gone, at] {
                                    // Restoring works on the shared PlaylistSources, so Undo does
                                    // its work even when this page has been closed; only the
                                    // message needs the page, hence the check after it.
                                    const QString undoError = PlaylistSources::instance()->restore(gone, at);
                                    if (self)
                                        self->_showSourcesMessage(undoError, !undoError.isEmpty());
                                }},
                 10000);
    // The Remove button that was clicked goes away with its row, so focus is given a place that
    // stays.
    m_openAdd->setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::_showSourcesMessage(const QString& text, bool problem)
{
    setMessage(m_sourcesMessage, text, problem);
}

// ---- Catalogue

QWidget* SettingsScreen::_buildCatalogueSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("Catalogue"), section));
    column->addWidget(note(QStringLiteral("The catalogue (TMDB) needs an API key of your own: make one at "
                                          "themoviedb.org under Settings → API. Up to four keys are used in turn."),
                           section));
    // One row for each key slot. The four lists filled at the end grow together, so that index i
    // means the same slot in all of them; the handlers keep i by value and reach their widgets
    // through those lists.
    for (int i = 0; i < CatalogueKey::maxKeys; ++i) {
        QFrame* row = card(section);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(8);
        QLabel* label = textLabel(QStringLiteral("Key %1").arg(i + 1), Theme::font(14), Qt::white, row);
        label->setMinimumWidth(60);
        line->addWidget(label);
        auto* field = new QLineEdit(row);
        field->setObjectName(QStringLiteral("keyField%1").arg(i));
        field->setAccessibleName(QStringLiteral("Catalogue key %1").arg(i + 1));
        // The key is not readable on the screen while it is typed or pasted.
        field->setEchoMode(QLineEdit::Password);
        field->setStyleSheet(fieldStyle());
        connect(field, &QLineEdit::returnPressed, this, [this, i] { _keyEntered(i); });
        line->addWidget(field, 1);
        QLabel* current = note(QString(), row);
        current->setObjectName(QStringLiteral("keyLabel%1").arg(i));
        current->setMinimumWidth(150);
        line->addWidget(current);
        QPushButton* save = button(QStringLiteral("Save"), false, row);
        save->setObjectName(QStringLiteral("saveKeyButton%1").arg(i));
        connect(save, &QPushButton::clicked, this, [this, i] { _keyEntered(i); });
        line->addWidget(save);
        QPushButton* check = button(QStringLiteral("Check"), false, row);
        check->setObjectName(QStringLiteral("checkButton%1").arg(i));
        check->setAccessibleName(QStringLiteral("Check key %1").arg(i + 1));
        connect(check, &QPushButton::clicked, this, [this, i] { _checkKey(i); });
        line->addWidget(check);
        QPushButton* clear = button(QStringLiteral("Clear"), false, row);
        clear->setObjectName(QStringLiteral("clearKeyButton%1").arg(i));
        connect(clear, &QPushButton::clicked, this, [this, i] { _clearKey(i); });
        line->addWidget(clear);
        column->addWidget(row);
        QLabel* result = note(QString(), section);
        result->setObjectName(QStringLiteral("keyResult%1").arg(i));
        result->hide();
        column->addWidget(result);
        m_keyFields << field;
        m_keyLabels << current;
        m_checkButtons << check;
        m_keyResults << result;
    }
    m_keyStore = note(SecretStore::whereText(SecretStore::lastWhere()), section);
    m_keyStore->setObjectName(QStringLiteral("keyStoreText"));
    column->addWidget(m_keyStore);
    m_catalogueMessage = note(QString(), section);
    m_catalogueMessage->setObjectName(QStringLiteral("catalogueMessage"));
    m_catalogueMessage->hide();
    column->addWidget(m_catalogueMessage);
    return section;
}

// The two origins are not mixed: one stored key is enough to put all the settings file's keys
// aside, and an empty store brings them back.
QStringList SettingsScreen::_keysInUse() const
{
    const QStringList stored = Settings::storedApiKeys();
    return stored.isEmpty() ? Settings::get().fileApiKeys : stored;
}

QStringList SettingsScreen::shownKeys() const
{
    QStringList out;
    for (QLabel* label : m_keyLabels)
        out << label->text();
    return out;
}

void SettingsScreen::_showKeys()
{
    const QStringList keys = _keysInUse();
    const bool fromFile = Settings::storedApiKeys().isEmpty();
    for (int i = 0; i < m_keyLabels.size(); ++i) {
        // value(i) gives an empty string past the end of the list, so slots without a key read "no
        // key". Keys appear only in masked form, with a mark when they come from the settings
        // file.
        const QString key = keys.value(i);
        m_keyLabels[i]->setText(key.isEmpty() ? QStringLiteral("no key")
                                              : SecretStore::masked(key)
                                                    + (fromFile ? QStringLiteral(" (settings file)") : QString()));
        m_keyFields[i]->setPlaceholderText(key.isEmpty() ? QStringLiteral("Paste a key")
                                                         : QStringLiteral("Paste a new key"));
    }
    const QString where = SecretStore::whereText(SecretStore::lastWhere());
    m_keyStore->setText(where);
    // With no text about the place where keys are kept, the label is hidden and leaves no gap.
    m_keyStore->setVisible(!where.isEmpty());
}

void SettingsScreen::focusKeyField()
{
    m_keyFields.first()->setFocus(Qt::OtherFocusReason);
    // Put off by one turn of the event loop, as in openAddForm, so that a page opened just now has
    // been laid out before it scrolls.
    QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_keyFields.first()); });
}

void SettingsScreen::_keyEntered(int index)
{
    // (a pasted key may bring a space or a line end at either end)
    const QString key = m_keyFields[index]->text().trimmed();
    if (key.isEmpty())
        return;
    if (const QString bad = CatalogueKey::problem(key); !bad.isEmpty()) {
        // the key in use stays; what was pasted stays in the field to be mended
        setMessage(m_catalogueMessage, bad, true);
        return;
    }
    // The start is the list in use, so the first change made while the settings file's keys apply
    // stores the other keys of the file along with the new one.
    QStringList keys = _keysInUse();
    // Fills up to the slot with empty keys so that it can be set, then takes the empty ones out
    // again. With one key A and K entered in the third slot, the list goes A, empty, empty; then
    // A, empty, K; then A, K, and K shows as Key 2.
    while (keys.size() <= index)
        keys << QString();
    keys[index] = key;
    keys.removeAll(QString());
    m_keyFields[index]->clear();
    _saveKeys(keys);
}

// Later keys move up: clearing slot 0 of A, B, C leaves B, C as Key 1 and Key 2. A slot past the
// end of the list has nothing to clear, and nothing is saved.
void SettingsScreen::_clearKey(int index)
{
    QStringList keys = _keysInUse();
    if (index >= keys.size())
        return;
    keys.removeAt(index);
    _saveKeys(keys);
}

// Takes the keys by value, since the caller's list is gone before the answer comes.
QCoro::Task<void> SettingsScreen::_saveKeys(QStringList keys)
{
    QPointer<SettingsScreen> self(this);
    setMessage(m_catalogueMessage, QStringLiteral("Saving…"), false);
    QCoro::Task<SecretStore::Result> saving = SecretStore::saveKeys(keys);
    const SecretStore::Result saved = co_await saving;
    if (saved.ok) {
        // Settings takes the keys only after the store has accepted them, and the signal comes
        // after that, so that its listeners read the new ones. Both steps stand before the check
        // of `self` because they do not touch the page: closing it during the save must not leave
        // Settings with the old keys.
        Settings::setStoredApiKeys(keys);
        // the catalogue's pages take the new keys (Home refreshes)
        emit SettingsWriter::notifier()->changed(QStringLiteral("catalogue"));
    }
    if (!self)
        co_return;
    _showKeys();
    setMessage(m_catalogueMessage, saved.ok ? QStringLiteral("Saved.") : saved.message, !saved.ok);
    // Sent after a failed save as well: it says that the attempt has ended, not that it went well.
    emit keysSaved();
}

QCoro::Task<void> SettingsScreen::_checkKey(int index)
{
    QPointer<SettingsScreen> self(this);
    const QString typed = m_keyFields[index]->text().trimmed();
    // A typed key is checked in place of the one in use, so a key can be tried before it is saved.
    // With an empty field, the slot's present key is checked.
    const QString key = typed.isEmpty() ? _keysInUse().value(index) : typed;
    QLabel* result = m_keyResults[index];
    if (key.isEmpty()) {
        setMessage(result, QStringLiteral("Paste a key to check."), true);
        emit keyChecked(index);
        co_return;
    }
    setMessage(result, QStringLiteral("Checking %1…").arg(SecretStore::masked(key)), false);
    // Off until the answer is in, so that one slot does not have two checks running whose answers
    // could cross.
    m_checkButtons[index]->setEnabled(false);
    QCoro::Task<CatalogueKey::Answer> asking = CatalogueKey::check(Settings::get().apiBase, key);
    const CatalogueKey::Answer answer = co_await asking;
    // The labels and buttons went with the page, so there is nothing to update and keyChecked is
    // not sent.
    if (!self)
        co_return;
    m_checkButtons[index]->setEnabled(true);
    // The answer names the masked key it belongs to, because the field may hold another text by
    // now.
    setMessage(result, SecretStore::masked(key) + QStringLiteral(": ") + answer.text, !answer.works);
    emit keyChecked(index);
}

// ---- Player

QWidget* SettingsScreen::_buildPlayerSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("Player"), section));
    column->addWidget(
        note(QStringLiteral("What the native player sends with every stream request, and where the list "
                            "of streaming servers comes from. A playlist's own values for a channel come first."),
             section));
    const Settings& s = Settings::get();
    for (const PlayerKey& entry : kPlayerKeys) {
        const QString key = QLatin1String(entry.key);
        QFrame* row = card(section);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(8);
        QLabel* label = textLabel(QLatin1String(entry.label), Theme::font(14), Qt::white, row);
        label->setMinimumWidth(220);
        line->addWidget(label);
        // Text given in the constructor does not count as modified, so passing through the field
        // with Tab saves nothing.
        auto* field = new QLineEdit(playerValue(s, key), row);
        field->setObjectName(key.section(QLatin1Char('/'), 1) + QStringLiteral("Field"));
        field->setAccessibleName(QLatin1String(entry.label));
        field->setStyleSheet(fieldStyle());
        connect(field, &QLineEdit::editingFinished, this, [this, field, key] {
            if (!field->isModified())
                return;
            // Cleared before saving, so a second editingFinished for the same text does not write
            // again. A refused value stays in the field and is tried again only once it has been
            // edited.
            field->setModified(false);
            _savePlayerValue(key, field->text().trimmed());
        });
        line->addWidget(field, 1);
        column->addWidget(row);
        m_playerFields << qMakePair(key, field);
    }
    m_playerMessage = note(QString(), section);
    m_playerMessage->setObjectName(QStringLiteral("playerMessage"));
    m_playerMessage->hide();
    column->addWidget(m_playerMessage);
    return section;
}

// Takes the full settings key, such as native_player/referer, and not the object name; an unknown
// key gives nullptr.
QLineEdit* SettingsScreen::playerField(const QString& key) const
{
    for (const auto& [name, field] : m_playerFields)
        if (name == key)
            return field;
    return nullptr;
}

void SettingsScreen::_savePlayerValue(const QString& key, const QString& value)
{
    if (key == QLatin1String("streaming/server_list_url") && !value.isEmpty()) {
        const QUrl url(value);
        if ((url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty()) {
            setMessage(m_playerMessage,
                       QStringLiteral("The server list address must be an http:// or https:// address."), true);
            return;
        }
    }
    // These values go out with requests, where a line break would end one header and begin
    // another.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        setMessage(m_playerMessage, QStringLiteral("A request value is one line."), true);
        return;
    }
    // Only the part before the slash, "streaming" for streaming/server_list_url, goes to apply as
    // the group; setValue still needs the whole key.
    const SettingsWriter::Result written = SettingsWriter::apply(key.section(QLatin1Char('/'), 0, 0),
                                                                 [&](QSettings& ini) { ini.setValue(key, value); });
    // A successful write can bring a message of its own, which is then shown in place of "Saved.";
    // a failure shows its reason in amber.
    setMessage(m_playerMessage,
               written.ok ? (written.message.isEmpty() ? QStringLiteral("Saved.") : written.message) : written.message,
               !written.ok);
}
