#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The shared state objects of the window (AuthProvider, SettingsProvider, PlayProvider,
// AppModeProvider, ...), found by type. The root view registers a factory per type; each object
// is made on its first lookup, owned by the registry and kept until the registry goes (the life of
// the process). Views find the registry of the subtree they live in with of(); tests may hand in
// objects of their own with provide().
//
//     auto* auth = ProviderRegistry::lookup<AuthProvider>(this);
class ProviderRegistry : public QObject {
    Q_OBJECT
public:
    explicit ProviderRegistry(QObject* parent = nullptr);
    ~ProviderRegistry() override;

    // The factory of T; it is called at most once, on the first lookup of T.
    template <typename T>
    void registerFactory(std::function<T*()> factory)
    {
        Slot& slot = m_slots[std::type_index(typeid(T))];
        slot.factory = [factory = std::move(factory)]() -> QObject* { return factory(); };
    }

    // An object made elsewhere; the registry does not own it.
    template <typename T>
    void provide(T* instance)
    {
        Slot& slot = m_slots[std::type_index(typeid(T))];
        slot.instance = instance;
    }

    // The object of type T, made now when this is its first lookup; null (with a logged soft
    // assertion) when T has no factory.
    template <typename T>
    T* get()
    {
        return static_cast<T*>(obtain(std::type_index(typeid(T)), typeid(T).name()));
    }

    // Whether the object of T exists already (a lookup would not make it).
    template <typename T>
    bool has() const
    {
        const auto it = m_slots.find(std::type_index(typeid(T)));
        return it != m_slots.end() && !it->second.instance.isNull();
    }

    // Makes this the registry of an object subtree (usually the root view).
    void attachTo(QObject* scope);
    // The registry of the nearest ancestor scope of the object (the object included); null when
    // there is none.
    static ProviderRegistry* of(const QObject* context);

    // The object of type T for a view: of(context)->get<T>().
    template <typename T>
    static T* lookup(const QObject* context)
    {
        ProviderRegistry* registry = of(context);
        return registry != nullptr ? registry->get<T>() : static_cast<T*>(missingRegistry(typeid(T).name()));
    }

private:
    struct Slot {
        std::function<QObject*()> factory;
        QPointer<QObject> instance;
    };

    QObject* obtain(std::type_index type, const char* typeName);
    static QObject* missingRegistry(const char* typeName);

    std::unordered_map<std::type_index, Slot> m_slots;
    // Owned objects in the order they were made; destroyed in reverse order.
    std::vector<QPointer<QObject>> m_creationOrder;
    // Views this registry is attached to; they forget it when it goes.
    std::vector<QPointer<QObject>> m_scopes;
};
