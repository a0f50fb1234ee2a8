#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace host {

// Reads typed values from a channel call's argument map: a missing key and a value of another
// kind both answer nothing.
class ChannelArguments {
public:
    static std::optional<QString> text(const QVariantMap& arguments, const QString& key);
    static std::optional<qint64> integer(const QVariantMap& arguments, const QString& key);
    static std::optional<bool> boolean(const QVariantMap& arguments, const QString& key);
};

} // namespace host
