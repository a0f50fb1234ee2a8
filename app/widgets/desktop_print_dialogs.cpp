#include "desktop_print_dialogs.h"

#include "window_modal_dialog.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

DesktopPrintDialogs::DesktopPrintDialogs(QWidget* window) : m_window(window) {}

QCoro::Task<bool> DesktopPrintDialogs::choosePrinter(QPrinter* printer)
{
    auto* printDialog = new QPrintDialog(printer, m_window);
    // Every page is printed: the document comes whole.
    printDialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                            | QAbstractPrintDialog::PrintCollateCopies);
    const QPointer<QDialog> dialog = printDialog;
    const int result = co_await openWindowModalAndWait(dialog);
    if (dialog) {
        dialog->deleteLater();
    }
    co_return dialog && result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> DesktopPrintDialogs::chooseSavePath(QString suggestedPath)
{
    return chooseSavePathWindowModal(m_window, std::move(suggestedPath), u"pdf"_s, u"PDF (*.pdf)"_s);
}
