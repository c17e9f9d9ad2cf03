/*
 * Runs an update download inside a modal dialog and shows how it goes. The constructor builds the
 * widgets and queues _run(), a coroutine that awaits AppUpdateService and then records the
 * outcome, while progress reports arrive through _onProgress(). Both change the state fields and
 * then call _redraw(), which derives the text, the bar and the buttons from them. m_downloadOwner
 * ties the download to the dialog: closing early deletes it, and _run() then ends without
 * reporting a result.
 */
#include "widgets/store_download_dialog.h"

#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Whole steps of the bar, finer than percent: a fraction of 0.4567 is shown as step 457.
constexpr int kBarSteps = 1000;
}

QString StoreDownloadDialog::successText()
{
    return QStringLiteral("Follow the system prompts to complete the install.");
}

QString StoreDownloadDialog::failureText()
{
    return QStringLiteral("Update could not be installed. Check your connection, or if SmartScreen blocked the "
                          "installer, choose “Run anyway” or use the file in your temp folder.");
}

QString StoreDownloadDialog::failureTextWithoutFile()
{
    return QStringLiteral("Update could not be installed. Check your connection, or if SmartScreen blocked the "
                          "installer, choose “Run anyway”.");
}

StoreDownloadDialog::StoreDownloadDialog(AppUpdateInfo info, QWidget* parent) : QDialog(parent), m_info(std::move(info))
{
    Theme::prepareDialog(*this, QStringLiteral("storeDownloadDialog"), QStringLiteral("App update"));
    setFixedWidth(400);

    m_title = textLabel(QStringLiteral("App update"), Theme::font(22), Qt::white, this);
    m_title->setObjectName(QStringLiteral("storeDownloadTitle"));
    m_status = textLabel(m_statusText, Theme::font(14), QColor(255, 255, 255, 220), this);
    m_status->setObjectName(QStringLiteral("storeDownloadStatus"));
    m_status->setWordWrap(true);
    // The failure text can end in a file path, which plain text shows as it is, without reading
    // markup into it.
    m_status->setTextFormat(Qt::PlainText);
    // the bar with the gap below it that parts it from "Cancel"; both go when the download ends
    m_barBox = new QWidget(this);
    m_bar = new QProgressBar(m_barBox);
    m_bar->setObjectName(QStringLiteral("storeDownloadProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(Theme::css(Theme::withAlpha(Theme::accent, 0.2)), Theme::css(Theme::accent)));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("storeDownloadOk"));
    m_ok->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                       " padding: 8px 24px; font-weight: 600; }"
                       "QPushButton:hover, QPushButton:focus { background: %3; }")
            .arg(Theme::css(Theme::accent), Theme::css(Theme::onAccent), Theme::css(Theme::accentHover)));
    m_ok->setCursor(Qt::PointingHandCursor);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("storeDownloadCancel"));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                           " border-radius: 18px; padding: 8px 16px; font-weight: 600; }"
                                           "QPushButton:hover, QPushButton:focus { background: %2; }")
                                .arg(Theme::css(Theme::accent), Theme::css(Theme::withAlpha(Theme::accent, 0.12))));
    m_cancel->setCursor(Qt::PointingHandCursor);
    // Goes to the overridden reject(), as Esc does, so both ways stop a running download.
    connect(m_cancel, &QPushButton::clicked, this, &StoreDownloadDialog::reject);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_ok);
    // A child of the dialog, so destroying the dialog also ends the download, without _cancel().
    m_downloadOwner = new QObject(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addSpacing(16);
    layout->addWidget(m_status);
    layout->addSpacing(16);
    auto* barLayout = new QVBoxLayout(m_barBox);
    barLayout->setContentsMargins(0, 0, 0, 12);
    barLayout->addWidget(m_bar);
    layout->addWidget(m_barBox);
    layout->addLayout(actions);
    // The label already holds m_statusText, so this first call neither resizes nor emits; it hides
    // "OK" and makes the bar indeterminate.
    _redraw();

    // from the event loop, so whoever made the dialog can listen from the first text on
    QTimer::singleShot(0, this, [this] { _run(); });
}

QCoro::Task<void> StoreDownloadDialog::_run()
{
    // The dialog can be destroyed while the coroutine is suspended, so the callback and the code
    // after co_await test this pointer before touching a member.
    QPointer<StoreDownloadDialog> self(this);
    QCoro::Task<bool> installing = AppUpdateService::downloadAndInstall(
        m_info,
        [self](double p) {
            if (self)
                self->_onProgress(p);
        },
        m_downloadOwner);
    const bool installed = co_await installing;
    // Two cases end here: the dialog is gone, or it still exists but _cancel() has deleted the
    // owner. The order matters, as m_downloadOwner is a member and may be read only once self is
    // known to be alive.
    if (!self || !m_downloadOwner)
        co_return;
    // Set after a failure as well; m_failed tells the two outcomes apart.
    m_finished = true;
    m_failed = !installed;
    if (installed) {
        m_statusText = successText();
    } else {
        // the file the text points at is there, and named
        const QString kept = AppUpdateService::keptInstaller();
        m_statusText = kept.isEmpty() ? failureTextWithoutFile()
                                      : failureText() + QStringLiteral("\n\n") + QDir::toNativeSeparators(kept);
    }
    // Comes before the signal, so listeners to runFinished find the final text and buttons in
    // place.
    _redraw();
    emit runFinished(installed);
}

void StoreDownloadDialog::_onProgress(double p)
{
    // A report arriving after the end must not overwrite the outcome text.
    if (m_finished)
        return;
    // A negative value means the fraction is unknown: the bar becomes indeterminate and listeners
    // receive -1.
    if (p < 0) {
        m_progress.reset(); // the text stays as it is
    } else {
        m_progress = p;
        // 0.426 reads as 43%. Rounding can show 100% from 0.995 on, while the installer text waits
        // for a full 1.
        m_statusText = p >= 1 ? QStringLiteral("Opening installer…")
                              : QStringLiteral("Downloading… %1%").arg(qRound(p * 100));
    }
    _redraw();
    emit progressChanged(m_progress.value_or(-1.0));
}

void StoreDownloadDialog::_redraw()
{
    const bool running = !m_finished && !m_failed;
    const bool newText = m_status->text() != m_statusText;
    if (newText)
        m_status->setText(m_statusText);
    m_barBox->setVisible(running);
    if (m_progress) {
        m_bar->setRange(0, kBarSteps);
        // Clamped because the bar's range ends at kBarSteps: a report of 1.2 fills it and goes no
        // further.
        m_bar->setValue(int(std::lround(std::clamp(*m_progress, 0.0, 1.0) * kBarSteps)));
    } else {
        m_bar->setRange(0, 0); // indeterminate
    }
    m_ok->setVisible(!running);
    m_cancel->setVisible(running);
    if (!running)
        m_ok->setFocus();
    // the longer texts take more lines: the dialog grows to show them whole. The height is
    // asked for the dialog's own (fixed) width: adjustSize() would take the layout's hint,
    // whose width the label picks for itself and may be wider, and so fall a few lines short.
    if (newText || !running) {
        // Lays out at once, so the height asked for below already counts the new text and the
        // hidden bar.
        layout()->activate();
        const int height = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
        resize(width(), qMax(height, minimumSizeHint().height()));
    }
    // Emitted last, when the dialog already has its new size.
    if (newText)
        emit statusTextChanged(m_statusText);
}

void StoreDownloadDialog::_cancel()
{
    // the request stops when its owner goes; the download then deletes what it wrote
    delete m_downloadOwner;
    // The null tells _run() that the download was cancelled. It also makes a second call harmless,
    // which happens because QDialog::closeEvent() calls reject() on a visible dialog after
    // closeEvent() here has cancelled.
    m_downloadOwner = nullptr;
}

void StoreDownloadDialog::reject()
{
    // After the end there is nothing to stop, and closing leaves the owner to the dialog's
    // destructor.
    if (!m_finished && !m_failed)
        _cancel();
    QDialog::reject();
}

void StoreDownloadDialog::closeEvent(QCloseEvent* event)
{
    // the window's close button: the same as "Cancel" while the download runs
    if (!m_finished && !m_failed)
        _cancel();
    QDialog::closeEvent(event);
}
