#pragma once

class QWidget;

namespace platform {
class CloudApp;
} // namespace platform

// What the reel screens share: the signed-in application's cloud app and their floating action
// button.
namespace film_screen {

// The cloud app of the application `view` is shown in (its signed-in AuthProvider); null for a
// view shown on its own.
platform::CloudApp* signedInCloudApp(QWidget* view);

// Places `button` at its preferred size in the bottom right corner of `area`, 24 px in, above the
// other children.
void placeFloatingButton(QWidget* button, const QWidget* area);

} // namespace film_screen
