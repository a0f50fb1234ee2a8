/*
 * Drives the update strip from one piece of state, m_manifest: check() fills it, later() clears
 * it, and both go through _setOffer(), which switches the commands and signals along with it.
 * start() launches check() detached, and the commands hand their flows a copy of the offer. The
 * service is made on first need and then kept.
 */
#include "update_banner_controller.h"

#include <app/services/cloud_error_text.h>
#include <app/services/update_check_service.h>

#include <platform/log.h>

#include <QAction>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kUpdateCheckFailed = u"Couldn't check for updates: "_s;
const QString kUpdateDismissFailed = u"Couldn't dismiss the update: "_s;
const QString kUpdateOpenFailed = u"Couldn't open: "_s;

} // namespace

UpdateBannerController::UpdateBannerController(Services services, QObject* parent)
    : ScreenController(parent), m_services(std::move(services))
{
    QAction* laterCommand = addCommand(u"later"_s, u"Later"_s);
    connect(laterCommand, &QAction::triggered, this, [this] {
        if (m_manifest) {
            // The flow gets its own copy, because m_manifest can be emptied while it still waits.
            detach(later(*m_manifest), kUpdateDismissFailed);
        }
    });
    QAction* downloadCommand = addCommand(u"download"_s, u"Download"_s, u"download"_s);
    connect(downloadCommand, &QAction::triggered, this, [this] {
        if (m_manifest) {
            detach(download(*m_manifest), kUpdateOpenFailed);
        }
    });
    // Runs after both addCommand() calls, since _setOffer() reaches only commands that already
    // exist; both start disabled.
    _setOffer(std::nullopt);
}

UpdateBannerController::~UpdateBannerController() = default;

void UpdateBannerController::start()
{
    if (m_services.makeService) {
        detach(check(), kUpdateCheckFailed);
    }
}

UpdateCheckService* UpdateBannerController::_service()
{
    // When makeService answers null nothing is kept, and the next call asks it again.
    if (!m_service && m_services.makeService) {
        m_service = m_services.makeService();
    }
    return m_service.get();
}

QCoro::Task<void> UpdateBannerController::check()
{
    QPointer<UpdateBannerController> self(this);
    UpdateCheckService* checker = _service();
    if (checker == nullptr) {
        co_return;
    }
    // check() never fails; a failure here is a programming error, logged and shown.
    try {
        const std::optional<UpdateManifest> offer = co_await checker->check();
        // Without an offer nothing is touched: the commands keep their state and offerChanged() is
        // not emitted.
        if (self && offer) {
            self->_setOffer(offer);
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[UpdateBanner] Update check failed: "_s + QString::fromUtf8(error.what()));
        if (self) {
            self->showMessage(kUpdateCheckFailed + cloud_error_text::messageOf(error));
        }
    }
}

QCoro::Task<void> UpdateBannerController::later(UpdateManifest manifest)
{
    QPointer<UpdateBannerController> self(this);
    if (UpdateCheckService* checker = _service()) {
        // The strip goes whether or not the dismissal could be stored.
        try {
            co_await checker->dismiss(manifest);
        } catch (const std::exception& error) {
            // The exception must end here, or the offer would not be dropped below.
            platform::logLine(u"[UpdateBanner] Dismissing the update failed: "_s + QString::fromUtf8(error.what()));
            if (self) {
                self->showMessage(kUpdateDismissFailed + cloud_error_text::messageOf(error));
            }
        }
    }
    if (self) {
        self->_setOffer(std::nullopt);
    }
}

QCoro::Task<void> UpdateBannerController::download(UpdateManifest manifest)
{
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // correct it before the check below.
    const QUrl address(manifest.url, QUrl::StrictMode);
    // Reads m_service directly, so a download never creates the service. When the command starts
    // the flow it already exists, because an offer comes only from check().
    const QString host = m_service ? m_service->manifestHost() : QString();
    if (!UpdateCheckService::isAllowedDownload(address, host) || !m_services.openUrl) {
        co_return;
    }
    m_services.openUrl(address);
}

void UpdateBannerController::_setOffer(const std::optional<UpdateManifest>& manifest)
{
    // Stored before the signal, so a slot that calls manifest() sees the new offer. The loop
    // covers every command of this controller, so one added later would follow the offer too.
    m_manifest = manifest;
    for (QAction* command : commands()) {
        command->setEnabled(m_manifest.has_value());
    }
    emit offerChanged();
}
