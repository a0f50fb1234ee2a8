#pragma once

#include <functional>

class QWidget;

// After a successful sign-in or sign-up: replaces the current route of the caller's navigator with
// a page route to the start screen of signed-in users (the mode picker). The root view registers
// the factory of that screen at start; the factory also looks up the state objects the screen
// needs, creating them if needed. Without a registered factory nothing changes.
void navigateAfterAuth(QWidget* context);

void setPostAuthPageFactory(std::function<QWidget*()> factory);
