/*
 * Names the application's local folders. An existing folder is fine for mkpath(), so
 * appDataDirectory() can be called repeatedly; its failure reaches the caller on co_await.
 */
#include "app_dirs.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;

QCoro::Task<QString> appDataDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty() || !QDir().mkpath(path)) {
        throw std::runtime_error(QString(u"Cannot create the application's data folder "_s + path).toStdString());
    }
    co_return path;
}

QString appTakesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/film_takes"_s;
}
