#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Asks the user for one picture file (bmp, gif, jpeg, jpg, png or webp). The desktop's file
// dialog in the application; tests answer a path of their own.
class PhotoPicker {
public:
    virtual ~PhotoPicker() = default;
    // The chosen file's path; nothing when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickPhoto() = 0;
};
