#include "print_service.h"

#include <app/services/print_error.h>

using namespace Qt::StringLiterals;

QCoro::Task<QList<QImage>> PrintService::renderPages(QByteArray bytes, double pixelsPerPoint)
{
    Q_UNUSED(bytes);
    Q_UNUSED(pixelsPerPoint);
    throw PrintError(u"This print service shows no preview"_s);
    co_return QList<QImage>();
}
