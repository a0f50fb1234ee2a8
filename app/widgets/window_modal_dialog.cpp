/*
 * Turns the end of a window-modal dialog into something a coroutine can await. DialogEnd merges
 * the dialog's two possible endings into one signal, openWindowModalAndWait awaits that signal,
 * and the save-path chooser builds on both.
 */
#include "window_modal_dialog.h"

#include <QFileDialog>

#include <qcoro/qcorosignal.h>

DialogEnd::DialogEnd(QDialog* dialog)
{
    connect(dialog, &QDialog::finished, this, &DialogEnd::ended);
    connect(dialog, &QObject::destroyed, this, [this] { emit ended(QDialog::Rejected); });
}

QCoro::Task<int> openWindowModalAndWait(QPointer<QDialog> dialog)
{
    // Connected before open(), and held in the coroutine frame so that it lasts through the wait.
    const DialogEnd end(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_return co_await qCoro(&end, &DialogEnd::ended);
}

QCoro::Task<std::optional<QString>> chooseSavePathWindowModal(QPointer<QWidget> window, QString suggestedPath,
                                                              QString defaultSuffix, QString nameFilter)
{
    auto* fileDialog = new QFileDialog(window, QString(), suggestedPath);
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setDefaultSuffix(defaultSuffix);
    fileDialog->setNameFilter(nameFilter);
    fileDialog->selectFile(suggestedPath);
    // The dialog is a child of `window` and can be destroyed with it during the wait; only this
    // guard may be used afterwards.
    const QPointer<QFileDialog> dialog = fileDialog;
    const int result = co_await openWindowModalAndWait(fileDialog);
    if (!dialog) {
        co_return std::nullopt;
    }
    // Deletion waits for the event loop, so the selection can still be read on the next line.
    dialog->deleteLater();
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}
