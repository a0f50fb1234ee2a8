#include "film_sheet_support.h"

#include <app/widgets/bottom_sheet.h>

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
    const BottomSheet* sheet = sheetOf(content);
    return sheet == nullptr || !sheet->isLeaving();
}

void close(QWidget* content, const QVariant& result)
{
    if (BottomSheet* sheet = sheetOf(content)) {
        sheet->finish(result);
    }
}

} // namespace film_sheet
