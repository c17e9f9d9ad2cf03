#pragma once

#include "services/app_update_service.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

// The update offer of the main screen. It checks for a newer version and, when one is
// offered, shows the offer over the screen; "Download & install" replaces the offer by the
// download dialog, which downloads, verifies and opens the installer.
//
//   UpdateOffer::maybeOffer(this); // after the first frame and on every return to the foreground
//
// One offer at a time: while a check started here runs, or its offer or download dialog is
// open, another call does nothing.
class UpdateOffer {
public:
    UpdateOffer() = delete;

    // Starts a run over `parent` and returns at once (the task may be dropped). The task
    // ends once the offer is shown, or when there is nothing to offer; it never fails.
    static QCoro::Task<void> maybeOffer(QWidget* parent);

    // A check started here is running, or its offer or download dialog is open.
    static bool isBusy();

private:
    static QCoro::Task<void> _maybeOfferStoreUpdate(QPointer<QWidget> parent);
    static void _showDownload(QWidget* parent, const AppUpdateInfo& info);
};
