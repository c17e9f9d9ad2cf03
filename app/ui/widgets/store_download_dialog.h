#pragma once

#include "services/app_update_service.h"

#include <QDialog>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// The download of an update: modal, titled "App update", showing the status text and, while
// the download runs, a progress bar (indeterminate without a known size) and "Cancel".
// Cancel, Esc or closing the window while the download runs stops it (what it wrote is
// deleted) and closes the dialog; once it has finished or failed, the bar and "Cancel" go
// and "OK" closes it. The download (_run) starts as soon as the dialog exists.
class StoreDownloadDialog : public QDialog {
    Q_OBJECT
public:
    explicit StoreDownloadDialog(AppUpdateInfo info, QWidget* parent = nullptr);

    static QString successText();
    // The failure, when an installer an earlier download checked is kept in the temporary
    // folder (its path is shown below it)...
    static QString failureText();
    // ...and when there is none.
    static QString failureTextWithoutFile();

    QString statusText() const { return m_statusText; }
    // The fraction shown by the bar, absent while it is indeterminate.
    std::optional<double> progress() const { return m_progress; }
    bool isFinished() const { return m_finished; }
    bool hasFailed() const { return m_failed; }

    QLabel* statusLabel() const { return m_status; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    // Esc and "Cancel": while the download runs, it stops and the dialog closes.
    void reject() override;

signals:
    void statusTextChanged(const QString& text);
    // The bar changed: the fraction shown, or -1 while it is indeterminate.
    void progressChanged(double fraction);
    // The download has ended: installed is true when the installer was opened.
    void runFinished(bool installed);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<void> _run();
    void _onProgress(double p);
    void _redraw();
    void _cancel();

    AppUpdateInfo m_info;
    QString m_statusText = QStringLiteral("Downloading…");
    std::optional<double> m_progress;
    bool m_finished = false;
    bool m_failed = false;

    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_barBox = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    // the download runs while this lives: deleting it cancels the download
    QObject* m_downloadOwner = nullptr;
};
