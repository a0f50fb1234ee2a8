#pragma once

#include <app/services/print_error.h>
#include <app/services/print_service.h>

#include <QImage>
#include <QStringList>

#include <optional>

// A print service that records what it is handed and answers as a test tells it: prints and saves
// complete (or are cancelled, or fail with `failure`), preview pages are one blank page per call.
class FakePrintService : public PrintService {
public:
    QStringList printJobs;
    QStringList savedNames;
    QByteArray lastBytes;
    int previews = 0;
    PrintOutcome outcome = PrintOutcome::completed;
    std::optional<QString> failure;
    std::optional<QString> previewFailure;

    QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray bytes) override
    {
        printJobs.append(jobName);
        lastBytes = bytes;
        if (failure) {
            throw PrintError(*failure);
        }
        co_return outcome;
    }

    QCoro::Task<PrintOutcome> savePdf(QString suggestedName, QByteArray bytes) override
    {
        savedNames.append(suggestedName);
        lastBytes = bytes;
        if (failure) {
            throw PrintError(*failure);
        }
        co_return outcome;
    }

    QCoro::Task<QList<QImage>> renderPages(QByteArray bytes, double pixelsPerPoint) override
    {
        ++previews;
        lastBytes = bytes;
        if (previewFailure) {
            throw PrintError(*previewFailure);
        }
        QImage page(static_cast<int>(612 * pixelsPerPoint), static_cast<int>(792 * pixelsPerPoint), QImage::Format_RGB32);
        page.fill(Qt::white);
        co_return QList<QImage>{page};
    }
};
