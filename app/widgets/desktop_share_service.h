#pragma once

#include <app/services/share_service.h>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

// The save dialog that stands in for a share sheet, behind an interface so that tests need none.
class ShareDialogs {
public:
    virtual ~ShareDialogs() = default;

    // Lets the user choose where to save, starting at `suggestedPath`; nothing when they
    // cancelled. `defaultSuffix` ("png") is appended to a name typed without one; `nameFilter`
    // ("PNG image (*.png)") lists the files of that kind.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath, QString defaultSuffix,
                                                               QString nameFilter) = 0;
};

// The desktop's own save dialog, window-modal on the main window and awaited without a nested
// event loop.
class DesktopShareDialogs : public ShareDialogs {
public:
    explicit DesktopShareDialogs(QWidget* window);

    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath, QString defaultSuffix,
                                                       QString nameFilter) override;

private:
    QPointer<QWidget> m_window;
};

// Linux has no share sheet: sharing a file is saving it where the user chooses. The dialog starts
// in the user's Pictures folder (the home folder when there is none) at the suggested name with the media type's suffix (".png" for
// "image/png"); the bytes are written whole through QSaveFile (a failed write leaves no file and an
// existing file whole) under the chosen name, the suffix appended when missing. Cancelling writes
// nothing and is no failure.
class DesktopShareService : public ShareService {
public:
    explicit DesktopShareService(std::unique_ptr<ShareDialogs> dialogs, QString startFolder = defaultPicturesFolder());

    QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString mediaType, QString suggestedName) override;

    static QString defaultPicturesFolder();
    // `name` with "." + suffix appended unless it already ends so (in any case); an empty suffix
    // leaves the name as it is.
    static QString withSuffix(const QString& name, const QString& suffix);

private:
    std::unique_ptr<ShareDialogs> m_dialogs;
    QString m_startFolder;
};
