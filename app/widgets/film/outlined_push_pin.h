#pragma once

#include <QPainterPath>

// The push pin drawn as an outline, on the 24-unit grid of the icon font, whose "push_pin" glyph
// has the same silhouette filled: a head bar, a body that widens into a base bar, and a needle.
// The font has no outlined style, so the pin that is off is drawn from this path.
//
// Grid figures: head bar 7..17 wide, 2..4 high with round ends; body walls 8..10 and 14..16 from
// 4 to 9, curving out to the base bar 5..19, 12..14; needle 11..13 from 14 to 21, pointed at 22.
// The hollow inside runs 10..14 from 4 to 9 and widens to 9..15 at 12.
QPainterPath outlinedPushPinPath();
