#pragma once

#include <host/durable_file_reference.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace engine {
struct MethodCall;
class MethodResult;
} // namespace engine

namespace host {

// Serves "pickVideoReference" and "accessSource": picking a video file with the desktop's file
// dialog and handing back its path with a durable reference (DurableFileReference), and turning
// such a reference back into the path after a restart.
//
// The dialog is window-modal on the given window (the active window when that is gone, else
// application-modal) and uses the desktop's own dialog, or its portal, where the platform has one.
// The installation key is read on first use from keyFolder.
class FilmFilePicker : public QObject {
    Q_OBJECT
public:
    static constexpr char16_t kDialogObjectName[] = u"filmFilePickerDialog";

    FilmFilePicker(QWidget* window, QString keyFolder, QObject* parent = nullptr);
    ~FilmFilePicker() override;

    // Answers null when the dialog is cancelled, else {"path": text, "bookmark": text or null}.
    void pickReference(std::unique_ptr<engine::MethodResult> result);
    // Answers the file's path, or null whenever the reference doesn't lead to the same readable file.
    void accessSource(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    // The name filters the dialog offers: one filter of every video file pattern the system knows.
    static QStringList videoNameFilters();

private:
    void showDialog(std::shared_ptr<engine::MethodResult> result);
    const DurableFileReference& references();

    QPointer<QWidget> m_window;
    QString m_keyFolder;
    std::optional<DurableFileReference> m_references;
};

} // namespace host
