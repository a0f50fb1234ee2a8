/*
 * Makes shared objects on first lookup, one slot per type, and lets an object in a subtree reach
 * them through a dynamic property holding the registry's pointer. attachTo() sets that property,
 * of() reads it back, and obtain() returns the slot's instance or runs its factory. Destruction
 * takes the pointer off the scopes before it deletes what the factories made.
 */
#include "provider_registry.h"

#include <app/utils/nearest_property.h>
#include <app/utils/soft_assert.h>

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

constexpr char kRegistryProperty[] = "gridwright.providerRegistry";

} // namespace

ProviderRegistry::ProviderRegistry(QObject* parent) : QObject(parent) {}

ProviderRegistry::~ProviderRegistry()
{
    // Cleared before the deletes below, so a destructor that looks up a provider cannot reach a
    // half-destroyed registry. A scope that has already gone reads as null.
    for (const QPointer<QObject>& scope : m_scopes) {
        if (scope) {
            scope->setProperty(kRegistryProperty, QVariant());
        }
    }
    // Later objects may hold on to earlier ones (the settings follow the signed-in user), so they
    // go first.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it) {
        delete it->data();
    }
}

void ProviderRegistry::attachTo(QObject* scope)
{
    if (scope != nullptr) {
        scope->setProperty(kRegistryProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        m_scopes.emplace_back(scope);
    }
}

ProviderRegistry* ProviderRegistry::of(const QObject* context)
{
    return qobject_cast<ProviderRegistry*>(nearestProperty(context, kRegistryProperty).value<QObject*>());
}

QObject* ProviderRegistry::obtain(std::type_index type, const char* typeName)
{
    const auto it = m_slots.find(type);
    if (it == m_slots.end()) {
        const QByteArray message = "no factory for the shared state object " + QByteArray(typeName);
        GW_SOFT_ASSERT(false, message.constData());
        return nullptr;
    }
    Slot& slot = it->second;
    if (slot.instance.isNull() && slot.factory) {
        QObject* made = slot.factory();
        slot.instance = made;
        // Factory-made objects join the deletion list; an instance handed in with provide() does
        // not.
        if (made != nullptr) {
            m_creationOrder.emplace_back(made);
        }
    }
    return slot.instance.data();
}

QObject* ProviderRegistry::missingRegistry(const char* typeName)
{
    const QByteArray message = "no provider registry for " + QByteArray(typeName);
    GW_SOFT_ASSERT(false, message.constData());
    return nullptr;
}
