/*
 * Holds one call sheet in memory, applies the coach's edits to it and stores each through a write
 * queue. load() fetches the sheet and finds its template; after that an edit replaces the
 * in-memory sheet, signals what changed and queues the matching write, so the screen does not wait
 * for the service. Header texts are saved after a delay, and flushHeader() saves them at once for
 * closing, duplicating, exporting and saving a template. Flows that wait for a prompt or a service
 * hold a QPointer to the controller and check it before touching members again.
 */
#include "call_sheet_editor_controller.h"

#include "call_sheet_editor_prompts.h"
#include "call_sheet_write_queue.h"

#include <app/controllers/command.h>
#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/call_sheet/call_sheet_edits.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/models/call_sheet/template_column.h>
#include <app/render/pdf/call_sheet_pdf_builder.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/services/call_sheet_service.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_service_exception.h>
#include <app/services/print_service.h>
#include <app/utils/qt_timer_source.h>
#include <app/utils/safe_file_name.h>

#include <platform/log.h>

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Used for success notices and failed queued writes; a failed menu action passes no duration.
constexpr int kEditorNoticeMs = 4000;

// The column a cell key belongs to: "c/g/s" and "c/g" give c, "col/c" gives c.
int editorColumnOfKey(const QString& key)
{
    // For "2/0/5" the first part gives column 2. For "col/2" the first part is "col", so the
    // second part gives column 2. toInt() answers 0 for text that is not a number.
    const QString first = key.section(u'/', 0, 0);
    return first == u"col"_s ? key.section(u'/', 1, 1).toInt() : first.toInt();
}

QString editorErrorText(const std::exception& error)
{
    return cloud_error_text::messageOf(error);
}

} // namespace

CallSheetEditorController::CallSheetEditorController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    // A supplied timer moves out of the dependencies and a missing one is replaced, so the code
    // below can use m_headerTimer without a null check.
    m_headerTimer = std::move(m_dependencies.headerTimer);
    if (!m_headerTimer) {
        m_headerTimer = std::make_unique<QtTimerSource>();
    }
    QPointer<CallSheetEditorController> self(this);
    // The queue is shared and may outlive the controller, for example while duplicate() waits on
    // it. The callback therefore holds a guarded pointer: a failure is logged in any case, but
    // shown only while the screen is there.
    m_writes = CallSheetWriteQueue::create([self](const QString& shown, const QString& logged) {
        platform::logLine(u"[CallSheetEditor] Write failed: "_s + logged);
        if (self && self->isShown()) {
            self->showMessage(u"Couldn't save: "_s + shown, kEditorNoticeMs);
        }
    });

    // The menu looks its entries up by name when it is triggered, so it can be added before the
    // commands it lists.
    addCommand(u"menu"_s, u"More"_s, u"more_vert"_s, [this] {
        CommandMenuPrompt prompt;
        prompt.kind = QString::fromLatin1(CallSheetEditorPrompts::kEditorMenu);
        for (const char* name : {"colors", "export", "template", "duplicate"}) {
            prompt.commands.append(command(QString::fromLatin1(name)));
        }
        detach(runChosenCommand(m_prompts, std::move(prompt)), u"Couldn't open the menu: "_s);
    });
    addCommand(u"colors"_s, u"Edit color key"_s, u"palette"_s,
               [this] { detach(editColorKey(), u"Couldn't edit the color key: "_s); });
    addCommand(u"export"_s, u"Export / Print PDF"_s, u"picture_as_pdf"_s,
               [this] { detach(exportPdf(), u"Couldn't export PDF: "_s); });
    addCommand(u"template"_s, u"Save as team template"_s, u"bookmark_add"_s,
               [this] { detach(saveAsTeamTemplate(), u"Couldn't save template: "_s); });
    addCommand(u"duplicate"_s, u"Duplicate"_s, u"content_copy"_s,
               [this] { detach(duplicate(), u"Couldn't duplicate: "_s); });
}

CallSheetEditorController::~CallSheetEditorController()
{
    // Destroying the controller without an explicit close() still saves a waiting header; after an
    // earlier close() this does nothing.
    close();
}

void CallSheetEditorController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    detach(load(), u"Couldn't open this call sheet: "_s);
}

void CallSheetEditorController::close()
{
    if (m_closed) {
        return;
    }
    // m_closed is set last because flushHeader() returns at once on a closed controller, and
    // header text typed just before closing would be lost.
    m_headerTimer->stop();
    flushHeader();
    m_closed = true;
}

bool CallSheetEditorController::isShown() const
{
    // Without a supplied isShown function, the screen counts as shown until it is closed.
    return !m_closed && (!m_dependencies.isShown || m_dependencies.isShown());
}

QString CallSheetEditorController::title() const
{
    return m_sheet ? m_sheet->title() : u"Call Sheet"_s;
}

// ---- Loading ----

QCoro::Task<void> CallSheetEditorController::load()
{
    QPointer<CallSheetEditorController> self(this);
    const std::shared_ptr<CallSheetService> service = m_dependencies.service;
    std::optional<CallSheet> sheet;
    std::optional<CallSheetTemplate> sheetTemplate;
    // A missing service skips the read and ends in the same failed state as a read that throws.
    bool failed = service == nullptr;
    if (!failed) {
        try {
            sheet = co_await service->getCallSheet(m_dependencies.teamId, m_dependencies.sheetId);
        } catch (const std::exception& error) {
            platform::logLine(u"[CallSheetEditor] Load failed: "_s + cloud_error_text::loggable(error));
            failed = true;
        }
    }
    if (!self) {
        co_return;
    }
    // An empty answer from the service counts as a failure too, since there is no sheet to edit.
    if (failed || !sheet) {
        m_loadState = LoadState::failed;
        emit stateChanged();
        co_return;
    }
    // Built-in templates are tried first, so the team's templates are requested only for an id
    // that is not built in.
    sheetTemplate = builtin_templates::resolveTemplate(sheet->templateId);
    if (!sheetTemplate) {
        m_templatesSubscription = service->teamTemplatesStream(
            m_dependencies.teamId, this,
            [this](const QList<CallSheetTemplate>& templates) {
                // Only the first list is kept. A later one neither replaces it nor signals again,
                // so the template is chosen from one unchanging list.
                if (!m_teamTemplates) {
                    m_teamTemplates = templates;
                    emit teamTemplatesArrived();
                }
            },
            [this](const FilmServiceException& error) {
                platform::logLine(u"[CallSheetEditor] Templates failed: "_s + cloud_error_text::loggable(error));
                m_teamTemplatesFailed = true;
                emit teamTemplatesArrived();
            });
        // If the stream answered while it was being subscribed, the signal has already passed and
        // waiting for it now would not end. The stored answer is therefore tested first.
        if (!m_teamTemplates && !m_teamTemplatesFailed) {
            co_await qCoro(this, &CallSheetEditorController::teamTemplatesArrived);
        }
        if (!self) {
            co_return;
        }
        // One answer is enough to resolve the template, so the stream is not kept open for the
        // life of the editor.
        m_templatesSubscription.cancel();
        if (m_teamTemplatesFailed) {
            m_loadState = LoadState::failed;
            emit stateChanged();
            co_return;
        }
        sheetTemplate = builtin_templates::resolveTemplate(sheet->templateId, *m_teamTemplates);
    }
    // The header texts start equal to the sheet's, so flushHeader() finds nothing to save until
    // the coach types.
    m_opponentText = sheet->opponent;
    m_weekText = sheet->week;
    m_sheet = std::move(sheet);
    m_template = std::move(sheetTemplate);
    // The sheet is kept even when no template was found, so title() still answers with the sheet's
    // own title in the noTemplate state.
    m_loadState = m_template ? LoadState::loaded : LoadState::noTemplate;
    emit stateChanged();
}

// ---- Writes ----

int CallSheetEditorController::pendingWriteCount() const
{
    return m_writes->pendingCount();
}

void CallSheetEditorController::enqueueWrite(std::function<QCoro::Task<void>()> write)
{
    m_writes->enqueue(std::move(write));
}

void CallSheetEditorController::replaceSheet(CallSheet sheet, int changedColumn)
{
    // Callers queue their write after this call, so the column's new content is signalled before
    // it is stored.
    m_sheet = std::move(sheet);
    emit columnChanged(changedColumn);
}

// ---- Header ----

void CallSheetEditorController::setHeaderTexts(const QString& opponent, const QString& week)
{
    // Reporting the same texts again does not start the timer, so only a real change leads to a
    // save.
    if (m_closed || (opponent == m_opponentText && week == m_weekText)) {
        return;
    }
    m_opponentText = opponent;
    m_weekText = week;
    QPointer<CallSheetEditorController> self(this);
    m_headerTimer->start(kHeaderSaveDelayMs, [self] {
        if (self) {
            self->flushHeader();
        }
    });
}

bool CallSheetEditorController::flushHeader()
{
    // Stopped first, so a save made early is not followed by the timer's own call.
    m_headerTimer->stop();
    // The comparison is with the sheet, not the last typed text: an opponent changed from "Hawks"
    // to "Bears" and back before the delay ends leaves nothing to write.
    if (m_closed || !m_sheet || (m_opponentText == m_sheet->opponent && m_weekText == m_sheet->week)) {
        return false;
    }
    m_sheet = m_sheet->copyWith({.opponent = m_opponentText, .week = m_weekText});
    // The write captures copies and the shared service, never the controller, because close() can
    // queue it from the destructor. The other queued writes follow the same rule.
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, opponent = m_opponentText, week = m_weekText] {
        return service->writeHeader(teamId, sheetId, opponent, week);
    });
    // The app bar's title follows the saved header.
    emit stateChanged();
    // True tells duplicate() that a header write has just been queued and must be waited for.
    return true;
}

// ---- Slots ----

QCoro::Task<void> CallSheetEditorController::editSlot(QString slotKey)
{
    if (!editable() || m_prompts == nullptr) {
        co_return;
    }
    QPointer<CallSheetEditorController> self(this);
    // The entry is copied before the wait, because the sheet it lies in may be replaced while the
    // prompt is open.
    const auto it = m_sheet->slotEntries.constFind(slotKey);
    const std::optional<SlotEntry> entry = it != m_sheet->slotEntries.cend() ? std::optional<SlotEntry>(*it) : std::nullopt;
    const std::optional<call_sheet_edits::SlotEditResult> result = co_await m_prompts->editSlot(entry, m_sheet->colorKey);
    // No result means the prompt gave nothing to apply. An answer that comes after the screen
    // closed is dropped as well.
    if (!self || !result || !self->isShown()) {
        co_return;
    }
    applySlotEdit(slotKey, *result);
}

void CallSheetEditorController::applySlotEdit(const QString& slotKey, const call_sheet_edits::SlotEditResult& result)
{
    if (!editable()) {
        return;
    }
    // The entry is looked up again here, so the edit builds on the slot as it is now and not as it
    // was when the prompt opened.
    const auto it = m_sheet->slotEntries.constFind(slotKey);
    const std::optional<SlotEntry> previous =
        it != m_sheet->slotEntries.cend() ? std::optional<SlotEntry>(*it) : std::nullopt;
    const std::optional<SlotEntry> entry = call_sheet_edits::entryAfterEdit(previous, result);
    // The same entry goes into the sheet and into the queued write, so memory and storage are
    // given the same result, including when it is empty.
    replaceSheet(call_sheet_edits::withSlot(*m_sheet, slotKey, entry), editorColumnOfKey(slotKey));
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, slotKey, entry] {
        return service->writeSlot(teamId, sheetId, slotKey, entry);
    });
}

void CallSheetEditorController::toggleCalled(const QString& slotKey)
{
    if (!editable()) {
        return;
    }
    const std::optional<SlotEntry> entry = call_sheet_edits::toggledCalled(*m_sheet, slotKey);
    // Without a toggled entry there is nothing to change, so neither a signal nor a write follows.
    if (!entry) {
        return;
    }
    replaceSheet(call_sheet_edits::withSlot(*m_sheet, slotKey, entry), editorColumnOfKey(slotKey));
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, slotKey, entry] {
        return service->writeSlot(teamId, sheetId, slotKey, entry);
    });
}

bool CallSheetEditorController::canAddSlot(int column, int group) const
{
    // The column is checked before at(), which requires a valid index: with 3 columns, 0 to 2 pass
    // and 3 is refused.
    if (!editable() || column < 0 || column >= m_template->columns.size()) {
        return false;
    }
    const QList<TemplateGroup>& groups = m_template->columns.at(column).groups;
    // The group is checked first in the same way; the && keeps groups.at(group) from running on a
    // bad index.
    return group >= 0 && group < groups.size()
           && call_sheet_edits::canAddSlot(*m_sheet, column, group, groups.at(group).slotCount);
}

bool CallSheetEditorController::canRemoveSlot(int column, int group) const
{
    if (!editable() || column < 0 || column >= m_template->columns.size()) {
        return false;
    }
    const QList<TemplateGroup>& groups = m_template->columns.at(column).groups;
    return group >= 0 && group < groups.size()
           && call_sheet_edits::canRemoveSlot(*m_sheet, column, group, groups.at(group).slotCount);
}

void CallSheetEditorController::addSlot(int column, int group)
{
    // This also guards the two at() calls below, which rely on the column and group being in
    // range.
    if (!canAddSlot(column, group)) {
        return;
    }
    const int templateCount = m_template->columns.at(column).groups.at(group).slotCount;
    std::optional<call_sheet_edits::SlotCountChange> change = call_sheet_edits::addSlot(*m_sheet, column, group, templateCount);
    if (!change) {
        return;
    }
    // The change carries the new sheet together with the group's key and new count, so the write
    // stores the count that belongs to the sheet now shown.
    replaceSheet(change->sheet, column);
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, groupKey = change->groupKey, count = change->count] {
        return service->writeSlotCount(teamId, sheetId, groupKey, count);
    });
}

void CallSheetEditorController::removeSlot(int column, int group)
{
    // As in addSlot(), the check keeps the indexes below in range, so a stale command from the
    // screen is simply ignored.
    if (!canRemoveSlot(column, group)) {
        return;
    }
    const int templateCount = m_template->columns.at(column).groups.at(group).slotCount;
    std::optional<call_sheet_edits::SlotCountChange> change =
        call_sheet_edits::removeSlot(*m_sheet, column, group, templateCount);
    if (!change) {
        return;
    }
    replaceSheet(change->sheet, column);
    // Count and dropped play in one update, so that a failure can't leave the play to come back.
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, groupKey = change->groupKey, count = change->count,
                  dropped = change->droppedSlotKeys] {
        return service->writeSlotCount(teamId, sheetId, groupKey, count, dropped);
    });
}

void CallSheetEditorController::reorderSlot(int column, int group, int oldIndex, int newIndex)
{
    if (!editable() || column < 0 || column >= m_template->columns.size()) {
        return;
    }
    const QList<TemplateGroup>& groups = m_template->columns.at(column).groups;
    if (group < 0 || group >= groups.size()) {
        return;
    }
    // The template's slot count is only an input here: the sheet answers with the count in effect,
    // and the move is worked out against that.
    const int count = m_sheet->effectiveSlotCount(column, group, groups.at(group).slotCount);
    std::optional<call_sheet_edits::Reorder> move =
        call_sheet_edits::reorder(*m_sheet, column, group, count, oldIndex, newIndex);
    if (!move) {
        return;
    }
    replaceSheet(move->sheet, column);
    // All slot changes of the move travel in one call rather than one write per slot.
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, changes = move->changes] {
        return service->writeGroupSlots(teamId, sheetId, changes);
    });
}

// ---- Labels ----

QCoro::Task<void> CallSheetEditorController::renameLabel(QString key, QString currentText)
{
    if (!editable() || m_prompts == nullptr) {
        co_return;
    }
    QPointer<CallSheetEditorController> self(this);
    const QString title = u"Rename"_s;
    const std::optional<QString> answer = co_await m_prompts->promptText(title, currentText);
    if (!self || !answer || !self->isShown()) {
        co_return;
    }
    // The key is a by-value parameter, so it is still valid after the wait. An empty answer is not
    // a cancel here: it is stored as the label's text.
    setOverride(key, *answer);
}

void CallSheetEditorController::setOverride(const QString& key, const QString& text)
{
    if (!editable()) {
        return;
    }
    QMap<QString, QString> overrides = m_sheet->overrides;
    // insert() replaces the text already held for this key, so a label has at most one override.
    // The work is done on a copy of the map, which copyWith() then puts into a new sheet.
    overrides.insert(key, text);
    replaceSheet(m_sheet->copyWith({.overrides = std::move(overrides)}), editorColumnOfKey(key));
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, key, text] {
        return service->writeOverride(teamId, sheetId, key, text);
    });
}

// ---- Colour key ----

QCoro::Task<void> CallSheetEditorController::editColorKey()
{
    // Only the sheet is needed here, not its template, so the test is for m_sheet instead of
    // editable().
    if (!m_sheet || m_prompts == nullptr) {
        co_return;
    }
    QPointer<CallSheetEditorController> self(this);
    const std::optional<QList<ColorConcept>> edited = co_await m_prompts->editColorKey(m_sheet->colorKey);
    if (!self || !edited || !self->isShown()) {
        co_return;
    }
    setColorKey(*edited);
}

void CallSheetEditorController::setColorKey(const QList<ColorConcept>& concepts)
{
    if (!m_sheet || m_closed) {
        return;
    }
    m_sheet = m_sheet->copyWith({.colorKey = concepts});
    // The colour key belongs to the whole sheet, so it has its own signal instead of
    // columnChanged() with one column.
    emit colorKeyChanged();
    enqueueWrite([service = m_dependencies.service, teamId = m_dependencies.teamId,
                  sheetId = m_dependencies.sheetId, concepts] {
        return service->writeColorKey(teamId, sheetId, concepts);
    });
}

// ---- Menu ----

QCoro::Task<void> CallSheetEditorController::duplicate()
{
    QPointer<CallSheetEditorController> self(this);
    const std::shared_ptr<CallSheetService> service = m_dependencies.service;
    if (service == nullptr) {
        co_return;
    }
    // Everything the copy needs is held in locals, so the duplication still runs to its end if the
    // editor is closed and destroyed during a wait.
    std::shared_ptr<CallSheetWriteQueue> writes = m_writes;
    const QString teamId = m_dependencies.teamId;
    const QString sheetId = m_dependencies.sheetId;
    // The copy is made from the stored sheet: a header still waiting is saved first.
    if (flushHeader() || writes->pendingCount() > 0) {
        // Other edits may be queued even when no header was waiting, so a queue that is not empty
        // is waited for as well.
        co_await CallSheetWriteQueue::settled(writes);
    }
    try {
        co_await service->duplicateCallSheet(teamId, sheetId);
    } catch (const std::exception& error) {
        if (self && self->isShown()) {
            self->showMessage(u"Couldn't duplicate: "_s + editorErrorText(error));
        }
        co_return;
    }
    if (self && self->isShown()) {
        self->showMessage(u"Call sheet duplicated"_s, kEditorNoticeMs);
    }
}

QCoro::Task<void> CallSheetEditorController::saveAsTeamTemplate()
{
    // Saved first so that the name suggested below is built from the header as typed.
    flushHeader();
    if (!editable() || m_prompts == nullptr) {
        co_return;
    }
    QPointer<CallSheetEditorController> self(this);
    const std::shared_ptr<CallSheetService> service = m_dependencies.service;
    const QString title = u"Template name"_s;
    const QString suggested = m_sheet->title();
    const std::optional<QString> name = co_await m_prompts->promptText(title, suggested);
    // Unlike a label, an empty name counts as a cancel. editable() is asked again because the
    // sheet and template are dereferenced right after the wait.
    if (!self || !name || name->isEmpty() || !self->isShown() || !self->editable()) {
        co_return;
    }
    // Columns and colours are taken after the prompt, so edits made while it was open are part of
    // the template.
    const QList<TemplateColumn> columns = call_sheet_edits::templateColumnsOf(*m_sheet, *m_template);
    const QList<ColorConcept> colorKey = m_sheet->colorKey;
    const QString teamId = m_dependencies.teamId;
    const QString templateName = *name;
    try {
        co_await service->saveTeamTemplate(teamId, templateName, columns, colorKey);
    } catch (const std::exception& error) {
        if (self && self->isShown()) {
            self->showMessage(u"Couldn't save template: "_s + editorErrorText(error));
        }
        co_return;
    }
    if (self && self->isShown()) {
        self->showMessage(u"Saved as team template"_s, kEditorNoticeMs);
    }
}

CallSheetEditorController::RobotoFaces CallSheetEditorController::robotoFaces()
{
    if (m_dependencies.robotoFaces) {
        return m_dependencies.robotoFaces();
    }
    // The fonts are made on first need and kept, so later exports use the same object.
    if (!m_fonts) {
        m_fonts = std::make_unique<PdfFonts>();
    }
    return {m_fonts->robotoRegular(), m_fonts->robotoBold()};
}

QCoro::Task<void> CallSheetEditorController::exportPdf()
{
    flushHeader();
    if (!editable()) {
        co_return;
    }
    QPointer<CallSheetEditorController> self(this);
    RobotoFaces faces = robotoFaces();
    // Both faces or neither.
    if (!faces.regular || !faces.bold || faces.regular->isNull() || faces.bold->isNull()) {
        // With a usable regular face and a null bold one, both are cleared, so the builder is not
        // given a mixed pair.
        faces = {};
    }
    // Supplied faces make robotoFaces() return before it creates the fonts, but the builder needs
    // the object in either case.
    if (!m_fonts) {
        m_fonts = std::make_unique<PdfFonts>();
    }
    const PdfResult pdf = CallSheetPdfBuilder::build(*m_fonts, faces.regular, faces.bold, *m_sheet, *m_template);
    if (!pdf.ok()) {
        // Nothing has been awaited up to here, so the controller can be used without the self
        // check that the catch block below needs.
        showMessage(u"Couldn't export PDF: "_s + pdf.error());
        co_return;
    }
    // The local shared pointer keeps the print service alive through the wait, even if the
    // controller goes first.
    std::shared_ptr<PrintService> print = m_dependencies.print;
    if (!print) {
        showMessage(u"Couldn't export PDF: printing is unavailable"_s);
        co_return;
    }
    const QString jobName = safe_file_name::safePdfFileName(m_sheet->title(), u"Call Sheet"_s);
    try {
        co_await print->printPdf(jobName, pdf.bytes());
    } catch (const std::exception& error) {
        if (self && self->isShown()) {
            self->showMessage(u"Couldn't export PDF: "_s + editorErrorText(error));
        }
    }
}
