#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The dialog "New reel": one field (hint "Reel name", each word starting with a capital as it is
// typed, focused at once), "Cancel" and "Create". Answers the trimmed name (empty when nothing was
// typed), or nothing for "Cancel".
QCoro::Task<std::optional<QString>> askNewReelName(QWidget* context);
