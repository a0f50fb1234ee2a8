#pragma once

#include <app/services/preview_document.h>

#include <QByteArray>
#include <QString>

#include <memory>

class QDialog;
class QWidget;

// How a call into the print plug-in ended. No exception crosses the plug-in's boundary: a failure
// comes back as `failed` with its reason in words.
enum class PrintMediaStatus : int { ok = 0, failed = 1 };

// One print job of the plug-in: the printer the user sets up in the desktop's print dialog, then
// the document printed on it.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    virtual QString jobName() const = 0;
    // The desktop's print dialog for this job, a child of `parent`, not shown yet. The choices made
    // in it are the job's once it is accepted.
    virtual QDialog* makeDialog(QWidget* parent) = 0;
    // Chooses "Print to File": the document goes to the PDF file at `path`.
    virtual void setOutputFile(const QString& path) = 0;
    // The PDF file chosen, or empty when a printer was.
    virtual QString outputFile() const = 0;
    // Prints every page of the PDF document `pdf` on the chosen printer.
    virtual PrintMediaStatus print(const QByteArray& pdf, QString* error) = 0;
};

// What the print plug-in offers: the print dialog, printing PDF documents on printers that take
// pictures, and PDF documents opened for a preview. Everything runs on the GUI thread.
class PrintMedia {
public:
    virtual ~PrintMedia() = default;

    virtual std::unique_ptr<PrintJob> newJob(const QString& jobName) const = 0;
    // The PDF document `pdf` opened for a preview into `document`, its pages rendered when asked for.
    // The renderer stays set up between documents: opening the next one costs only its own pages.
    virtual PrintMediaStatus openPreview(const QByteArray& pdf, std::unique_ptr<PreviewDocument>* document,
                                         QString* error) const = 0;
};

// The plug-in's exported C function: `const PrintMedia* gridwright_print_media()`, one object for
// the life of the process.
inline constexpr char kPrintMediaEntryPoint[] = "gridwright_print_media";
using PrintMediaEntry = const PrintMedia* (*)();
