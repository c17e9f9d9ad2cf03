#pragma once

#include "services/app_update_service.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The offer of a newer version: modal, titled "Update available", with the version
// sentence and the release notes in a scrollable body, and the actions "Later" (closes it)
// and "Download & install" (closes it and asks for the download). A click outside does
// not close it. Enter chooses "Download & install" (unless "Later" has the focus).
class UpdateOfferDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateOfferDialog(const AppUpdateInfo& info, QWidget* parent = nullptr);

    // "Version <version> is available on the app store.", a long version cut short.
    static QString versionSentence(const QString& version);
    // The version as the dialog shows it: at most kMaxShownVersion characters, a longer
    // one cut with "…".
    static QString shownVersion(const QString& version);
    static constexpr qsizetype kMaxShownVersion = 40;

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* notesLabel() const { return m_notes; } // hidden without release notes
    QPushButton* laterButton() const { return m_later; }
    QPushButton* downloadButton() const { return m_download; }

signals:
    // "Download & install" was chosen; the dialog has closed.
    void downloadRequested(const AppUpdateInfo& info);

private:
    AppUpdateInfo m_info;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_notes = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_download = nullptr;
};
