#include "tape_timeline_item.h"

#include <app/models/film/tape_sections.h>

std::optional<QString> TapeTimelineItem::videoId() const
{
    if (kind == TapeItemKind::title) {
        return std::nullopt;
    }
    if (take) {
        return take->videoId;
    }
    if (cut) {
        return cut->videoId;
    }
    return std::nullopt;
}

QString TapeTimelineItem::sectionLabelText() const
{
    return sectionLabel(sectionIndex, sectionCount, title);
}
