#include "screens/update_offer.h"

#include "platform/log.h"
#include "widgets/store_download_dialog.h"
#include "widgets/update_offer_dialog.h"

#include <exception>

namespace {

struct OfferState {
    bool checking = false;
    QPointer<QDialog> dialog; // the offer or download dialog that is open
};

OfferState& state()
{
    static OfferState s;
    return s;
}

} // namespace

bool UpdateOffer::isBusy()
{
    return state().checking || (state().dialog && state().dialog->isVisible());
}

QCoro::Task<void> UpdateOffer::maybeOffer(QWidget* parent)
{
    QCoro::Task<void> offering = _maybeOfferStoreUpdate(QPointer<QWidget>(parent));
    co_await offering;
}

QCoro::Task<void> UpdateOffer::_maybeOfferStoreUpdate(QPointer<QWidget> parent)
{
    // an offer already on its way or on screen is not stacked with another
    if (!parent || isBusy())
        co_return;
    state().checking = true;
    std::optional<AppUpdateInfo> info;
    try {
        QCoro::Task<std::optional<AppUpdateInfo>> checking = AppUpdateService::checkForUpdate();
        info = co_await checking;
    } catch (const std::exception& e) {
        // the check reports its own failures; nothing else may escape a run nobody awaits
        logLine(QStringLiteral("[AppUpdate] Failed with error: ") + QString::fromLocal8Bit(e.what()));
    }
    state().checking = false;
    // the screen has gone, or there is nothing to offer (the check has logged why)
    if (!parent || !info)
        co_return;

    auto* offer = new UpdateOfferDialog(*info, parent);
    offer->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(offer, &UpdateOfferDialog::downloadRequested, parent, [parent](const AppUpdateInfo& chosen) {
        if (parent)
            _showDownload(parent, chosen);
    });
    state().dialog = offer;
    offer->open();
}

void UpdateOffer::_showDownload(QWidget* parent, const AppUpdateInfo& info)
{
    auto* download = new StoreDownloadDialog(info, parent);
    download->setAttribute(Qt::WA_DeleteOnClose);
    state().dialog = download;
    download->open();
}
