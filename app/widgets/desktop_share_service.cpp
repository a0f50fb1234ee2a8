/*
 * Shares a file by saving it where the user chooses. shareFile derives the suffix and the name
 * filter from the media type, builds a suggested path in the start folder, awaits the dialog and
 * hands the bytes to the print service's file writer. The dialog sits behind ShareDialogs, and
 * DesktopShareDialogs forwards to the common window-modal save dialog.
 */
#include "desktop_share_service.h"

#include "desktop_print_service.h"
#include "window_modal_dialog.h"

#include <app/services/print_error.h>

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

DesktopShareDialogs::DesktopShareDialogs(QWidget* window) : m_window(window) {}

QCoro::Task<std::optional<QString>> DesktopShareDialogs::chooseSavePath(QString suggestedPath, QString defaultSuffix,
                                                                        QString nameFilter)
{
    return chooseSavePathWindowModal(m_window, std::move(suggestedPath), std::move(defaultSuffix), std::move(nameFilter));
}

DesktopShareService::DesktopShareService(std::unique_ptr<ShareDialogs> dialogs, QString startFolder)
    : m_dialogs(std::move(dialogs)), m_startFolder(std::move(startFolder))
{
}

QString DesktopShareService::defaultPicturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString DesktopShareService::withSuffix(const QString& name, const QString& suffix)
{
    // The dot is part of the comparison: with "png", "play.PNG" stays, while "playpng" becomes
    // "playpng.png".
    if (suffix.isEmpty() || name.endsWith(u'.' + suffix, Qt::CaseInsensitive)) {
        return name;
    }
    return name + u'.' + suffix;
}

QCoro::Task<ShareOutcome> DesktopShareService::shareFile(QByteArray bytes, QString mediaType, QString suggestedName)
{
    // A media type the database doesn't know gives an empty suffix and an empty filter; withSuffix
    // then leaves both the suggested and the chosen name unchanged.
    const QMimeType type = QMimeDatabase().mimeTypeForName(mediaType);
    const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
    const QString filter = type.isValid() ? type.filterString() : QString();
    // A Pictures folder that is not there (a fresh account) would leave the dialog in the working
    // folder with a path it cannot save to; the home folder always is.
    const QString folder = QFileInfo(m_startFolder).isDir() ? m_startFolder : QDir::homePath();
    const QString suggested = QDir(folder).filePath(withSuffix(suggestedName, suffix));
    const std::optional<QString> chosen = co_await m_dialogs->chooseSavePath(suggested, suffix, filter);
    if (!chosen) {
        co_return ShareOutcome::cancelled;
    }
    // The shared writer throws PrintError. It is turned into a ShareError with the same message,
    // so that callers of the share service meet its own error type.
    try {
        DesktopPrintService::writeFile(withSuffix(*chosen, suffix), bytes);
    } catch (const PrintError& error) {
        throw ShareError(error.message());
    }
    co_return ShareOutcome::shared;
}
