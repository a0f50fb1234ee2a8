#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace engine {

// One call received on a method channel: the method's name and its decoded arguments.
struct MethodCall {
    QString method;
    QVariant arguments;

    // The arguments as a map; arguments of any other kind count as an empty map.
    QVariantMap argumentMap() const
    {
        return arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
    }
};

} // namespace engine
