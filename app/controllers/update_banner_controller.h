#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/update_manifest.h>

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class UpdateCheckService;

// The update strip without its widgets: asks its UpdateCheckService once whether a newer desktop
// build is on offer, holds the offer while the strip shows it, and runs the strip's two commands.
// "download" opens the offer's address in the browser (only an https address on the manifest's
// own host; the offer stays); "later" stores the build as dismissed and drops the offer for the
// rest of the run.
//
// Commands: "later", "download"; both enabled only while a build is on offer.
class UpdateBannerController : public ScreenController {
    Q_OBJECT
public:
    struct Services {
        // Makes the check's service on first use; no check without it.
        std::function<std::unique_ptr<UpdateCheckService>()> makeService;
        // Opens an address in the system browser; answers whether it did.
        std::function<bool(const QUrl&)> openUrl;
    };

    explicit UpdateBannerController(Services services, QObject* parent = nullptr);
    ~UpdateBannerController() override;

    // Starts the one check (without waiting) when there is a service to ask.
    void start();
    // The build on offer, while the strip shows it.
    const std::optional<UpdateManifest>& manifest() const { return m_manifest; }

    // The flows, awaited by tests; start() and the commands start them detached.
    QCoro::Task<void> check();
    QCoro::Task<void> later(UpdateManifest manifest);
    QCoro::Task<void> download(UpdateManifest manifest);

signals:
    // A build came on offer or the offer was dropped.
    void offerChanged();

private:
    UpdateCheckService* _service();
    void _setOffer(const std::optional<UpdateManifest>& manifest);

    Services m_services;
    std::unique_ptr<UpdateCheckService> m_service;
    std::optional<UpdateManifest> m_manifest;
};
