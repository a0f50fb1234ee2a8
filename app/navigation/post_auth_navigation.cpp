/*
 * Swaps the caller's current route for the page that the navigator's post-auth factory makes, and
 * leaves the route alone when there is no navigator, factory or page.
 */
#include "post_auth_navigation.h"

#include <app/navigation/navigator.h>
#include <app/utils/soft_assert.h>

void navigateAfterAuth(QWidget* context)
{
    Navigator* navigator = Navigator::of(context);
    if (!GW_SOFT_ASSERT(navigator != nullptr && navigator->postAuthPageFactory(),
                        "no navigator or no start screen for signed-in users")) {
        return;
    }
    QWidget* page = navigator->postAuthPageFactory()();
    if (page == nullptr) {
        return;
    }
    // Nobody waits for the start screen's result.
    QCoro::Task<QVariant> ignored = navigator->pushReplacement(page);
    Q_UNUSED(ignored)
}
