/*
 * Publishes the key as a raw pointer in a dynamic property of each scope widget, where of() looks
 * it up, and clears those properties when the key is destroyed.
 */
#include "navigator_key.h"

#include <app/navigation/navigator.h>
#include <app/utils/nearest_property.h>

#include <QVariant>
#include <QWidget>

namespace {

constexpr char kKeyProperty[] = "gridwright.navigatorKey";

} // namespace

NavigatorKey::~NavigatorKey()
{
    for (const QPointer<QWidget>& scope : m_scopes) {
        if (scope) {
            scope->setProperty(kKeyProperty, QVariant());
        }
    }
}

void NavigatorKey::attachTo(QWidget* scope)
{
    if (scope != nullptr) {
        // Cast to void* first, since of() reads back exactly that type.
        scope->setProperty(kKeyProperty, QVariant::fromValue(static_cast<void*>(this)));
        m_scopes.emplace_back(scope);
    }
}

NavigatorKey* NavigatorKey::of(const QWidget* context)
{
    return static_cast<NavigatorKey*>(nearestProperty(context, kKeyProperty).value<void*>());
}
