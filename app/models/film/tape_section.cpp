#include "tape_section.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

TapeSection TapeSection::copyWith(std::optional<QStringList> newPlayIds, std::optional<QString> newTitle) const
{
    return TapeSection{id, newTitle ? std::move(*newTitle) : title, newPlayIds ? std::move(*newPlayIds) : playIds};
}

QVariantMap TapeSection::toMap() const
{
    QVariantList plays;
    plays.reserve(playIds.size());
    for (const QString& playId : playIds) {
        plays.append(playId);
    }
    return {{u"id"_s, id}, {u"title"_s, title}, {u"playIds"_s, plays}};
}

DocumentReadResult<std::optional<TapeSection>> TapeSection::fromMap(const QVariant& value)
{
    if (!DocumentReader::isMap(value)) {
        return std::optional<TapeSection>();
    }
    DocumentReader reader(value.toMap(), QString());
    const QVariant id = reader.value("id"_L1);
    if (!DocumentReader::isText(id) || id.toString().isEmpty()) {
        return std::optional<TapeSection>();
    }
    TapeSection section;
    section.id = id.toString();
    section.title = reader.text("title"_L1);
    const QVariantList plays = reader.list("playIds"_L1);
    section.playIds.reserve(plays.size());
    for (const QVariant& play : plays) {
        if (DocumentReader::isText(play)) {
            section.playIds.append(play.toString());
        }
    }
    return reader.finish(std::optional<TapeSection>(std::move(section)));
}
