#pragma once

#include <app/models/play_tag.h>

#include <QColor>

// Text colour on a tag chip: near-black (0xDD000000, black at 87 %) on a light fill, white on a
// dark one. A fill is light when its perceived brightness (299 r + 587 g + 114 b) / 1000, on 0..255
// channels, is above 160; exactly 160 counts as dark.
QColor tagFgColor(TagColor color);

// The same test on any fill colour (alpha ignored).
bool isLightTagFill(const QColor& fill);
// Text colour for any chip fill, by isLightTagFill.
QColor tagFgColorOnFill(const QColor& fill);
