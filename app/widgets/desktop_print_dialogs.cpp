/*
 * Runs the print job's own dialog and the PDF save dialog on the main window, each awaited as a
 * coroutine that answers the user's choice.
 */
#include "desktop_print_dialogs.h"

#include "print_media.h"
#include "window_modal_dialog.h"

#include <QDialog>
#include <QWidget>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

DesktopPrintDialogs::DesktopPrintDialogs(QWidget* window) : m_window(window) {}

QCoro::Task<bool> DesktopPrintDialogs::choosePrinter(PrintJob& job)
{
    const QPointer<QDialog> dialog = job.makeDialog(m_window);
    const int result = co_await openWindowModalAndWait(dialog);
    // The dialog may have gone with its window during the wait, which counts as a refusal.
    // deleteLater only queues the deletion, so the pointer is still set when the answer below is
    // formed.
    if (dialog) {
        dialog->deleteLater();
    }
    co_return dialog && result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> DesktopPrintDialogs::chooseSavePath(QString suggestedPath)
{
    return chooseSavePathWindowModal(m_window, std::move(suggestedPath), u"pdf"_s, u"PDF (*.pdf)"_s);
}
