#pragma once

class QWidget;

// After a successful sign-in or sign-up: replaces the current route of the caller's navigator with
// a page route to the start screen of signed-in users (the mode picker), made by the navigator's
// post-auth page factory, which the root view registers; the factory also looks up the state
// objects the screen needs, creating them if needed. Without a registered factory nothing changes.
void navigateAfterAuth(QWidget* context);
