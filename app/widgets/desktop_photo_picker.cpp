/*
 * Asks for one existing picture in a window-modal file dialog and answers its path, or nothing
 * when the user cancels or the context widget is already gone.
 */
#include "desktop_photo_picker.h"

#include <app/widgets/window_modal_dialog.h>

#include <QFileDialog>

QCoro::Task<std::optional<QString>> DesktopPhotoPicker::pickPhoto()
{
    if (!m_context) {
        co_return std::nullopt;
    }
    QWidget* window = m_context->window();
    // The dialog is a child of the window and can be destroyed with it during the wait, hence the
    // guarded pointer. Deleting on close is turned off below so that the selection can still be
    // read afterwards.
    QPointer<QFileDialog> dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QString::fromUtf16(kNameFilter));
    const int result = co_await openWindowModalAndWait(QPointer<QDialog>(dialog.data()));
    std::optional<QString> path;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        path = dialog->selectedFiles().constFirst();
    }
    if (dialog) {
        dialog->deleteLater();
    }
    co_return path;
}
