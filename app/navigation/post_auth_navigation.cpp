#include "post_auth_navigation.h"

#include <app/navigation/navigator.h>
#include <app/utils/soft_assert.h>

namespace {

std::function<QWidget*()>& postAuthFactory()
{
    static std::function<QWidget*()> factory;
    return factory;
}

} // namespace

void setPostAuthPageFactory(std::function<QWidget*()> factory)
{
    postAuthFactory() = std::move(factory);
}

void navigateAfterAuth(QWidget* context)
{
    Navigator* navigator = Navigator::of(context);
    const auto& factory = postAuthFactory();
    if (!GW_SOFT_ASSERT(navigator != nullptr && factory, "no navigator or no start screen for signed-in users")) {
        return;
    }
    QWidget* page = factory();
    if (page == nullptr) {
        return;
    }
    // Nobody waits for the start screen's result.
    QCoro::Task<QVariant> ignored = navigator->pushReplacement(page);
    Q_UNUSED(ignored)
}
