/*
 * Converts between the upload structures and the variant maps that the createFilmUploadUrl
 * function takes and returns. A bad answer throws std::runtime_error naming the field.
 */
#include "film_upload_target.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString requiredText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    // The type is tested and not converted, so a number is refused just like a missing key; an
    // empty string passes.
    if (value.typeId() != QMetaType::QString) {
        throw std::runtime_error("createFilmUploadUrl answered without " + key.toStdString());
    }
    return value.toString();
}

std::optional<QString> optionalText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    // A missing key and an explicit null both mean no value, while any other type that is not text
    // throws.
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    throw std::runtime_error("createFilmUploadUrl answered " + key.toStdString() + " that is not text");
}

} // namespace

FilmUploadTarget FilmUploadTarget::fromMap(const QVariantMap& map)
{
    FilmUploadTarget target;
    target.teamId = requiredText(map, u"teamId"_s);
    target.videoId = optionalText(map, u"videoId"_s);
    target.uploadId = requiredText(map, u"uploadId"_s);
    target.uploadUrl = requiredText(map, u"uploadUrl"_s);
    target.takeId = optionalText(map, u"takeId"_s);
    return target;
}

QVariantMap FilmUploadRequest::toMap() const
{
    QVariantMap map;
    // Unset optional fields are left out of the map altogether, not sent as null.
    if (tapeId) {
        map.insert(u"tapeId"_s, *tapeId);
    }
    if (cutId) {
        map.insert(u"cutId"_s, *cutId);
    }
    if (sectionId) {
        map.insert(u"sectionId"_s, *sectionId);
    }
    if (order) {
        map.insert(u"order"_s, *order);
    }
    map.insert(u"title"_s, title);
    // These two values are fixed, so a take's request carries them as well; assetType is what
    // tells takes from games.
    map.insert(u"opponent"_s, QString());
    map.insert(u"videoType"_s, u"game"_s);
    map.insert(u"assetType"_s, assetType);
    map.insert(u"fileName"_s, fileName);
    map.insert(u"sizeBytes"_s, sizeBytes);
    map.insert(u"teamId"_s, teamId);
    if (gameId) {
        map.insert(u"gameId"_s, *gameId);
    }
    return map;
}
