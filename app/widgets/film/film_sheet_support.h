#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

class BottomSheet;

// What the film room's sheets share: the sheet that holds a content widget, whether it is still
// shown after a wait, and closing it with a result.
namespace film_sheet {

// The sheet holding `content`; none once it is gone.
BottomSheet* sheetOf(const QWidget* content);
// True while the content exists and its sheet is neither gone nor leaving.
bool isStillShown(const QPointer<QWidget>& content);
// Closes the content's sheet with `result` (nothing when it is already leaving).
void close(QWidget* content, const QVariant& result = {});

} // namespace film_sheet
