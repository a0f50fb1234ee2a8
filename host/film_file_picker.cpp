/*
 * Lets the user choose a video file and answers with its path and a durable reference, or turns
 * such a reference back into a path. pickReference only queues showDialog, whose finished handler
 * gives the answer; accessSource answers at once. Both directions go through references(), so they
 * work with the same key.
 */
#include "film_file_picker.h"

#include <host/channel_arguments.h>
#include <host/installation_key.h>

#include <engine/method_call.h>
#include <engine/method_result.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace host {

FilmFilePicker::FilmFilePicker(QWidget* window, QString keyFolder, QObject* parent)
    : QObject(parent), m_window(window), m_keyFolder(std::move(keyFolder))
{
}

FilmFilePicker::~FilmFilePicker() = default;

const DurableFileReference& FilmFilePicker::references()
{
    // The key is loaded once and kept for the picker's lifetime.
    if (!m_references) {
        m_references.emplace(InstallationKey::loadOrCreate(m_keyFolder));
    }
    return *m_references;
}

QStringList FilmFilePicker::videoNameFilters()
{
    QStringList patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(u"video/"_s)) {
            patterns += type.globPatterns();
        }
    }
    // Several types can share a pattern. Sorting fixes the order, as in Video files (*.avi *.mkv
    // *.mp4).
    patterns.removeDuplicates();
    std::sort(patterns.begin(), patterns.end());
    return {u"Video files ("_s + patterns.join(u' ') + u')'};
}

void FilmFilePicker::pickReference(std::unique_ptr<engine::MethodResult> result)
{
    // The dialog opens from its own turn of the event loop, never inside the call's delivery.
    std::shared_ptr<engine::MethodResult> answer(std::move(result));
    // With this as the context, the timer's call is dropped when the picker is destroyed first.
    QTimer::singleShot(0, this, [this, answer] { showDialog(answer); });
}

void FilmFilePicker::showDialog(std::shared_ptr<engine::MethodResult> result)
{
    QWidget* parentWindow = m_window ? m_window.data() : QApplication::activeWindow();
    auto* dialog = new QFileDialog(parentWindow, u"Choose the game film to upload"_s);
    dialog->setObjectName(QString::fromUtf16(kDialogObjectName));
    // The dialog deletes itself after closing, so no pointer to it is kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parentWindow != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(videoNameFilters());
    dialog->setLabelText(QFileDialog::Accept, u"Upload"_s);
    connect(dialog, &QFileDialog::finished, this, [this, dialog, result](int outcome) {
        const QStringList chosen = dialog->selectedFiles();
        // An accepted dialog without a usable name counts as cancelled.
        if (outcome != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty()) {
            result->success(QVariant());
            return;
        }
        const QString canonical = QFileInfo(chosen.first()).canonicalFilePath();
        // Where no canonical path is found, the path is answered as chosen; create looks for the
        // canonical path too, so the bookmark is then null.
        const QString path = canonical.isEmpty() ? chosen.first() : canonical;
        const std::optional<QString> bookmark = references().create(path);
        result->success(QVariantMap{{u"path"_s, path}, {u"bookmark"_s, bookmark ? QVariant(*bookmark) : QVariant()}});
    });
    // Returns at once; the handler above answers later.
    dialog->open();
}

void FilmFilePicker::accessSource(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    // A call without a bookmark is answered with null, not with an error.
    const std::optional<QString> bookmark = ChannelArguments::text(call.argumentMap(), u"bookmark"_s);
    const std::optional<QString> path = bookmark ? references().resolve(*bookmark) : std::nullopt;
    result->success(path ? QVariant(*path) : QVariant());
}

} // namespace host
