#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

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

// Awaits a sheet's write and answers its failure as a person reads it; a null text when it
// succeeded.
QCoro::Task<QString> failureOf(QCoro::Task<void> write);

// Ends a sheet's write: nothing more when the sheet is no longer shown; else closes it with
// `result` after a success, or calls `restore` (the sheet idle again, its choices kept) and shows
// `failurePrefix` and the failure for 4 seconds.
void settleWrite(const QPointer<QWidget>& content, const QString& failure, const QVariant& result,
                 const QString& failurePrefix, const std::function<void()>& restore);

} // namespace film_sheet
