#pragma once

class QListView;

// Sets `view` up as a grid of equal cards that one delegate paints: icon mode, laid out left to
// right and wrapped again whenever the width changes, cards that stay where they are, scrolled by
// the pixel with no horizontal bar, no frame, a transparent background, the pointer tracked for
// hover, nothing dragged and nothing selected (a grid that selects sets its own mode after).
void setUpCardGrid(QListView* view);
