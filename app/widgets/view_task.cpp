/*
 * Shows a view's failure text as a long transient message on that view.
 */
#include "view_task.h"

#include <app/widgets/transient_message_host.h>

void showViewFailure(QWidget* view, const QString& message)
{
    TransientMessageHost::showFor(view, message, TransientMessageHost::kLongDurationMs);
}
