#pragma once

#include "services/playlist_sources.h"
#include "widgets/page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The settings page, pushed on the navigator (Ctrl+, and the title bar's gear): the
// viewer's live TV playlists, the catalogue keys and the native player's request values.
// A change applies and is saved at once; what could not be saved says why on the page and
// leaves what was saved before as it was.
class SettingsScreen : public Page {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // Opens the settings page over the tabs of the navigator that holds `from` (or brings
    // the one on top forward) and returns it.
    static SettingsScreen* open(QWidget* from);

    // The form for a new playlist, opened with its address field focused (and `address`
    // in it, for a file offered from outside).
    void openAddForm(const QString& address = QString());
    // The focus on the first catalogue key field.
    void focusKeyField();

    // For tests and the shell.
    QLineEdit* addressField() const { return m_addressField; }
    QWidget* addForm() const { return m_addForm; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* openAddButton() const { return m_openAdd; }
    QPushButton* chooseFileButton() const { return m_chooseFile; }
    QLabel* sourcesMessage() const { return m_sourcesMessage; }
    // "Programme guide: " and GuideService::status()
    QLabel* guideStatus() const { return m_guideStatus; }
    QWidget* sourceRow(const QString& id) const;
    QLineEdit* keyField(int index) const { return m_keyFields.value(index); }
    QLabel* keyLabel(int index) const { return m_keyLabels.value(index); }
    QPushButton* checkButton(int index) const { return m_checkButtons.value(index); }
    QLabel* keyResult(int index) const { return m_keyResults.value(index); }
    QLabel* keyStoreText() const { return m_keyStore; }
    QLabel* catalogueMessage() const { return m_catalogueMessage; }
    QLineEdit* playerField(const QString& key) const;
    QLabel* playerMessage() const { return m_playerMessage; }
    // The keys in use as the page shows them (masked).
    QStringList shownKeys() const;

signals:
    // A key was checked (`index`), or the keys were saved.
    void keyChecked(int index);
    void keysSaved();

private:
    QWidget* _buildSourcesSection();
    QWidget* _buildCatalogueSection();
    QWidget* _buildPlayerSection();
    void _rebuildSourceRows();
    QWidget* _buildSourceRow(const PlaylistSources::Source& source, int index, int count);
    void _addFromForm();
    void _chooseFile();
    void _removeSource(const QString& id);
    void _showSourcesMessage(const QString& text, bool problem);
    void _showKeys();
    QStringList _keysInUse() const;
    void _keyEntered(int index);
    void _clearKey(int index);
    QCoro::Task<void> _saveKeys(QStringList keys);
    QCoro::Task<void> _checkKey(int index);
    void _savePlayerValue(const QString& key, const QString& value);

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_sourceList = nullptr;
    QWidget* m_addForm = nullptr;
    QLineEdit* m_addressField = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_openAdd = nullptr;
    QPushButton* m_chooseFile = nullptr;
    QLabel* m_sourcesMessage = nullptr;
    QLabel* m_guideStatus = nullptr;
    QList<QLineEdit*> m_keyFields;
    QList<QLabel*> m_keyLabels;
    QList<QPushButton*> m_checkButtons;
    QList<QLabel*> m_keyResults;
    QLabel* m_keyStore = nullptr;
    QLabel* m_catalogueMessage = nullptr;
    QList<QPair<QString, QLineEdit*>> m_playerFields;
    QLabel* m_playerMessage = nullptr;
    QString m_justAdded;         // its first load's result is told in the message
    QString m_focusAfterRebuild; // the source row whose control keeps the focus
    QString m_focusControl;
};
