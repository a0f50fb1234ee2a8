/*
 * Finds the cloud app through a view's provider registry, and pins a floating button to an area's
 * corner.
 */
#include "film_screen_support.h"

#include <app/providers/auth_provider.h>
#include <app/providers/provider_registry.h>
#include <app/services/firebase_service.h>

#include <QWidget>

namespace film_screen {

platform::CloudApp* signedInCloudApp(QWidget* view)
{
    if (ProviderRegistry::of(view) == nullptr) {
        return nullptr;
    }
    AuthProvider* auth = ProviderRegistry::lookup<AuthProvider>(view);
    return auth != nullptr ? auth->service().cloudApp() : nullptr;
}

void placeFloatingButton(QWidget* button, const QWidget* area)
{
    constexpr int kFloatingMarginPx = 24;
    const QSize size = button->sizeHint();
    // Uses the area's size at this moment, so call again after a resize; a 400 px wide area and a
    // 56 px wide button give x = 320.
    button->setGeometry(area->width() - size.width() - kFloatingMarginPx,
                        area->height() - size.height() - kFloatingMarginPx, size.width(), size.height());
    button->raise();
}

} // namespace film_screen
