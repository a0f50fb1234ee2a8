#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class PreviewDocument;

// How a print or save ended: done, or the user cancelled its dialog (which is no failure).
enum class PrintOutcome { completed, cancelled };

// The desktop's printing and sharing of finished PDF documents. Each operation opens the desktop's
// own dialog over the main window and completes when the user is done with it. A failure to write
// the file or to print is a PrintError naming the file's or printer's error; nothing is left
// half-written.
class PrintService {
public:
    virtual ~PrintService() = default;

    // Opens the print dialog for the document under `jobName`. When the user prints to a PDF file
    // the file receives the bytes unchanged; a printer receives the pages rasterised.
    virtual QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray bytes) = 0;

    // The desktop's stand-in for a share sheet: a save dialog that starts in the user's documents
    // folder at `suggestedName` (".pdf" appended when missing), then the bytes written to the
    // chosen file (".pdf" appended when missing) in one step.
    virtual QCoro::Task<PrintOutcome> savePdf(QString suggestedName, QByteArray bytes) = 0;

    // The document opened for a preview, its pages rendered when they are asked for. A document
    // that cannot be read fails with a PrintError. A service without previews fails every call.
    virtual QCoro::Task<std::shared_ptr<PreviewDocument>> openPreview(QByteArray bytes);

    // Every page of the document as a picture on white, `pixelsPerPoint` pixels to a point
    // (openPreview(), then each page rendered).
    QCoro::Task<QList<QImage>> renderPages(QByteArray bytes, double pixelsPerPoint);
};
