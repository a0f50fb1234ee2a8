/*
 * Keeps which folders are ticked for export and turns them into a playbook PDF. Folders and plays
 * are read from the ModePlaybook when they are needed rather than cached, and its changed signal
 * is passed on as this controller's own. generate() gathers the book, awaits PdfBuilder and
 * answers the bytes with a job name, while m_generating keeps a second run from starting.
 */
#include "pdf_export_controller.h"

#include <app/providers/mode_playbook.h>
#include <app/render/pdf/pdf_builder.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/utils/safe_file_name.h>

#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

PdfExportController::PdfExportController(ModePlaybook& library, bool isTackle, Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_library(&library), m_isTackle(isTackle), m_dependencies(std::move(dependencies))
{
    // today and faces may come in empty from the caller; both are filled here because generate()
    // calls them without a check.
    if (!m_dependencies.today) {
        m_dependencies.today = [] { return QDate::currentDate(); };
    }
    if (!m_dependencies.faces) {
        m_dependencies.faces = &PdfBuilder::Faces::fromSystem;
    }
    connect(&library, &ModePlaybook::changed, this, &PdfExportController::changed);
}

PdfExportController::~PdfExportController() = default;

void PdfExportController::setName(const QString& name)
{
    m_name = name;
}

QList<PlayGroup> PdfExportController::folders() const
{
    return m_library ? m_library->groups() : QList<PlayGroup>();
}

int PdfExportController::playCount(const PlayGroup& folder) const
{
    if (!m_library) {
        return 0;
    }
    // Ids in the folder that no play of the mode has are not counted: playIds a, b, x with plays
    // a, b, c give 2.
    QSet<QString> ids;
    for (const Play& play : m_library->plays()) {
        ids.insert(play.id);
    }
    int count = 0;
    for (const QString& id : folder.playIds) {
        count += ids.contains(id) ? 1 : 0;
    }
    return count;
}

QString PdfExportController::playCountText(int count)
{
    return QString::number(count) + (count == 1 ? u" play"_s : u" plays"_s);
}

void PdfExportController::setFolderSelected(const QString& folderId, bool selected)
{
    // Asking for the state a folder already has ends here, so its id is not listed twice and
    // changed() is not emitted for nothing.
    if (selected == m_selected.contains(folderId)) {
        return;
    }
    if (selected) {
        m_selected.append(folderId);
    } else {
        m_selected.removeAll(folderId);
    }
    emit changed();
}

void PdfExportController::selectAllFolders()
{
    for (const PlayGroup& folder : folders()) {
        if (!m_selected.contains(folder.id)) {
            m_selected.append(folder.id);
        }
    }
    emit changed();
}

QString PdfExportController::toggleAllText() const
{
    return m_selected.size() == folders().size() ? u"Deselect All"_s : u"Select All"_s;
}

void PdfExportController::toggleAll()
{
    if (m_selected.size() == folders().size()) {
        m_selected.clear();
        emit changed();
    } else {
        selectAllFolders();
    }
}

void PdfExportController::setGenerating(bool generating)
{
    m_generating = generating;
    emit changed();
}

QCoro::Task<std::optional<PdfExportRequest>> PdfExportController::generate()
{
    if (!canGenerate() || !m_library) {
        co_return std::nullopt;
    }
    setGenerating(true);
    // A name of three spaces trims to empty and becomes "Playbook"; the book and the job name both
    // use this result.
    const QString trimmed = m_name.trimmed();
    const QString name = trimmed.isEmpty() ? QString::fromLatin1(kFallbackName) : trimmed;
    if (!m_fonts) {
        m_fonts = std::make_unique<PdfFonts>();
    }
    PdfBuilder::Book book{m_library->groups(), m_isTackle, name, m_library->plays(), m_selected};
    PdfBuilder::Options options;
    options.generatedOn = m_dependencies.today();
    options.footerSiteAddress = m_dependencies.footerSiteAddress;
    options.log = m_dependencies.log;
    PdfBuilder::Faces faces = m_dependencies.faces(*m_fonts);
    // The controller can be destroyed while the build is suspended, so its members may be touched
    // after the co_await only once this pointer has been checked.
    const QPointer<PdfExportController> alive(this);
    QString failure;
    QByteArray bytes;
    try {
        bytes = co_await PdfBuilder::build(std::move(faces), std::move(book), std::move(options));
    } catch (const PdfBuildError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (!alive) {
        co_return std::nullopt;
    }
    if (!failure.isEmpty()) {
        setGenerating(false);
        showMessage(QString::fromLatin1(kGenerateFailed) + failure);
        co_return std::nullopt;
    }
    // m_generating stays true on success, so canGenerate() and canCancel() keep answering false; a
    // failed build is what sets it back.
    PdfExportRequest request{safe_file_name::safePdfFileName(name, QString::fromLatin1(kFallbackName)), bytes};
    co_return request;
}
