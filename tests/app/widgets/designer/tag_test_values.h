#pragma once

// Tags as the designer tests write and read them.

#include <app/models/play_tag.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace designer_test {

inline PlayTag tag(const QString& name, TagColor color = TagColor::blue)
{
    return PlayTag{name, color};
}

// The tags' names in order.
inline QStringList names(const QList<PlayTag>& tags)
{
    QStringList result;
    for (const PlayTag& t : tags) {
        result.append(t.name);
    }
    return result;
}

} // namespace designer_test
