/*
 * Reads an update manifest in stages, each of which can reject it: the JSON itself, the types of
 * its members, then the range of the build number. The result is filled in only after all of them
 * have passed.
 */
#include "update_manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

bool isOptionalText(const QJsonObject& object, QLatin1StringView key)
{
    // A key that is absent reads as undefined, which is different from an explicit null; both are
    // accepted.
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull() || value.isString();
}

} // namespace

std::optional<UpdateManifest> UpdateManifest::parse(QByteArrayView json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue build = object.value("build"_L1);
    const QJsonValue url = object.value("url"_L1);
    if (!build.isDouble() || !url.isString() || url.toString().isEmpty()) {
        return std::nullopt;
    }
    for (const QLatin1StringView key : {"version"_L1, "notes"_L1, "sha256"_L1, "minOs"_L1}) {
        if (!isOptionalText(object, key)) {
            return std::nullopt;
        }
    }
    // Truncation comes before the range check, so 2147483647.9 passes as 2147483647 and -0.5 as 0.
    // The check must stay ahead of the cast, because converting a double outside the range of int
    // is undefined behaviour.
    const double truncated = std::trunc(build.toDouble());
    if (!std::isfinite(truncated) || truncated < 0 || truncated > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    UpdateManifest manifest;
    manifest.build = static_cast<int>(truncated);
    manifest.url = url.toString();
    // An absent or null text gives an empty string here.
    manifest.version = object.value("version"_L1).toString();
    manifest.notes = object.value("notes"_L1).toString();
    return manifest;
}
