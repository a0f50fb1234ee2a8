/*
 * Looks up one key in a channel call's arguments and hands its value back only when the stored
 * type matches, without converting between kinds.
 */
#include "channel_arguments.h"

namespace host {

std::optional<QString> ChannelArguments::text(const QVariantMap& arguments, const QString& key)
{
    const auto found = arguments.constFind(key);
    // The end test must come first, since found can't be dereferenced when the key is missing.
    if (found == arguments.cend() || found->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return found->toString();
}

std::optional<qint64> ChannelArguments::integer(const QVariantMap& arguments, const QString& key)
{
    const auto found = arguments.constFind(key);
    if (found == arguments.cend()) {
        return std::nullopt;
    }
    // Both integer widths are accepted and widened to qint64, while a double 42.0 or a text "42"
    // answers nothing.
    switch (found->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return found->toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<bool> ChannelArguments::boolean(const QVariantMap& arguments, const QString& key)
{
    const auto found = arguments.constFind(key);
    if (found == arguments.cend() || found->typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return found->toBool();
}

} // namespace host
