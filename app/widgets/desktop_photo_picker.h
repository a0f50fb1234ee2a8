#pragma once

#include <app/services/photo_picker.h>

#include <QPointer>
#include <QWidget>

// The desktop's open dialog for one picture, window-modal on the window of `context` (the
// application keeps running while it is open).
class DesktopPhotoPicker : public PhotoPicker {
public:
    static constexpr char16_t kNameFilter[] = u"Images (*.bmp *.gif *.jpeg *.jpg *.png *.webp)";

    explicit DesktopPhotoPicker(QWidget* context) : m_context(context) {}

    QCoro::Task<std::optional<QString>> pickPhoto() override;

private:
    QPointer<QWidget> m_context;
};
