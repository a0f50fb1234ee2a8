/*
 * Carries a sheet's write to its end: failureOf() turns the awaited write into a text, and
 * settleWrite() uses that text to close the sheet or make it usable again. The content is passed
 * as a QPointer because it may be destroyed while the write is awaited.
 */
#include "film_sheet_support.h"

#include <app/services/cloud_error_text.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/transient_message_host.h>

#include <exception>

namespace film_sheet {

BottomSheet* sheetOf(const QWidget* content)
{
    for (QWidget* w = content != nullptr ? content->parentWidget() : nullptr; w != nullptr; w = w->parentWidget()) {
        if (auto* sheet = qobject_cast<BottomSheet*>(w)) {
            return sheet;
        }
    }
    return nullptr;
}

bool isStillShown(const QPointer<QWidget>& content)
{
    if (content == nullptr) {
        return false;
    }
    // Content that sits in no sheet counts as shown; close() then does nothing.
    const BottomSheet* sheet = sheetOf(content);
    return sheet == nullptr || !sheet->isLeaving();
}

void close(QWidget* content, const QVariant& result)
{
    if (BottomSheet* sheet = sheetOf(content)) {
        sheet->finish(result);
    }
}

QCoro::Task<QString> failureOf(QCoro::Task<void> write)
{
    try {
        co_await std::move(write);
    } catch (const std::exception& error) {
        co_return cloud_error_text::messageOf(error);
    }
    co_return QString();
}

void settleWrite(const QPointer<QWidget>& content, const QString& failure, const QVariant& result,
                 const QString& failurePrefix, const std::function<void()>& restore)
{
    if (!isStillShown(content)) {
        return;
    }
    // Null, not empty, means success, so a failure with an empty but non-null message still takes
    // the error path.
    if (failure.isNull()) {
        close(content, result);
        return;
    }
    restore();
    TransientMessageHost::showFor(content, failurePrefix + failure);
}

} // namespace film_sheet
