#include "desktop_print_dialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

// The end of a dialog: its result, or a rejection when the dialog is destroyed while open (its
// window closed under it), so that a waiting coroutine always resumes.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    explicit DialogEnd(QDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, &DialogEnd::ended);
        connect(dialog, &QObject::destroyed, this, [this] { emit ended(QDialog::Rejected); });
    }

signals:
    void ended(int result);
};

// Opens the dialog window-modal and waits for its end.
QCoro::Task<int> openAndWait(QPointer<QDialog> dialog)
{
    const DialogEnd end(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_return co_await qCoro(&end, &DialogEnd::ended);
}

} // namespace

DesktopPrintDialogs::DesktopPrintDialogs(QWidget* window) : m_window(window) {}

QCoro::Task<bool> DesktopPrintDialogs::choosePrinter(QPrinter* printer)
{
    auto* printDialog = new QPrintDialog(printer, m_window);
    // Every page is printed: the document comes whole.
    printDialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                            | QAbstractPrintDialog::PrintCollateCopies);
    const QPointer<QDialog> dialog = printDialog;
    const int result = co_await openAndWait(dialog);
    if (dialog) {
        dialog->deleteLater();
    }
    co_return dialog && result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> DesktopPrintDialogs::chooseSavePath(QString suggestedPath)
{
    auto* fileDialog = new QFileDialog(m_window, QString(), suggestedPath);
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setDefaultSuffix(u"pdf"_s);
    fileDialog->setNameFilter(u"PDF (*.pdf)"_s);
    fileDialog->selectFile(suggestedPath);
    const QPointer<QFileDialog> dialog = fileDialog;
    const int result = co_await openAndWait(fileDialog);
    if (!dialog) {
        co_return std::nullopt;
    }
    dialog->deleteLater();
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

#include "desktop_print_dialogs.moc"
