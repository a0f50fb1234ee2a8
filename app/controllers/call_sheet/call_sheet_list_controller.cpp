/*
 * Runs the list of call sheets: it looks up the team, lets a live stream fill the list model, and
 * turns taps and commands into navigation, prompts and service calls. The team and the sheets each
 * have their own state, and stateChanged() tells of both. Duplicating and deleting leave the model
 * alone; the rows change when the stream delivers a new list. Each coroutine here that waits holds
 * a QPointer to the controller and checks it before touching members again.
 */
#include "call_sheet_list_controller.h"

#include "call_sheet_list_prompts.h"
#include "call_sheets_model.h"

#include <app/controllers/command.h>
#include <app/services/call_sheet_service.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_service_exception.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <QAction>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

CallSheetListController::CallSheetListController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)), m_sheets(new CallSheetsModel(this))
{
    QAction* create = addCommand(u"newSheet"_s, u"New call sheet"_s, u"add"_s,
                                 [this] { detach(newSheet(), u"Couldn't create the call sheet: "_s); });
    create->setVisible(false);
    // The two option commands carry no argument. They read m_optionsSheetId when triggered, so
    // showOptions() has to store the card's id before its menu opens.
    QAction* duplicate = addCommand(u"duplicateSheet"_s, u"Duplicate"_s, u"content_copy"_s, [this] {
        detach(duplicateSheet(m_optionsSheetId), u"Couldn't duplicate: "_s);
    });
    setCommandMenuId(duplicate, u"duplicate"_s);
    QAction* remove = addCommand(u"deleteSheet"_s, u"Delete"_s, u"delete"_s,
                                 [this] { detach(deleteSheet(m_optionsSheetId), u"Couldn't delete: "_s); });
    setCommandMenuId(remove, u"delete"_s);
    setDestructiveCommand(remove, true);
}

CallSheetListController::~CallSheetListController() = default;

// Without a callback the screen counts as shown.
bool CallSheetListController::isShown() const
{
    return !m_dependencies.isShown || m_dependencies.isShown();
}

void CallSheetListController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    detach(resolveTeam(), QString::fromUtf16(kOpenFailed) + u" "_s);
}

// No team service, an exception and a missing or empty id all end in the failed state. start()
// lets this run once, so a failed lookup is not repeated.
QCoro::Task<void> CallSheetListController::resolveTeam()
{
    QPointer<CallSheetListController> self(this);
    const std::shared_ptr<TeamService> teams = m_dependencies.teams;
    std::optional<QString> teamId;
    if (teams != nullptr) {
        try {
            teamId = co_await teams->ensureOwnTeam(m_dependencies.mode);
        } catch (const std::exception& error) {
            platform::logLine(u"[CallSheetList] Team lookup failed: "_s + cloud_error_text::loggable(error));
        }
    }
    // The catch above touches no member, because the controller may be gone by the time the lookup
    // ends. Members are used from here on, so that is checked first.
    if (!self) {
        co_return;
    }
    if (!teamId || teamId->isEmpty()) {
        m_teamState = TeamState::failed;
        emit stateChanged();
        co_return;
    }
    // The id has to be stored before followSheets(), which opens the stream for m_teamId.
    m_teamId = *teamId;
    m_teamState = TeamState::resolved;
    command(u"newSheet"_s)->setVisible(true);
    followSheets();
    emit stateChanged();
}

void CallSheetListController::followSheets()
{
    if (m_dependencies.service == nullptr) {
        return;
    }
    m_subscription = m_dependencies.service->callSheetsStream(
        m_teamId, m_dependencies.mode, this,
        [this](const QList<CallSheet>& sheets) {
            m_sheets->setItems(sheets);
            m_sheetsState = SheetsState::loaded;
            emit stateChanged();
        },
        [this](const FilmServiceException& error) {
            platform::logLine(u"[CallSheetList] Sheets failed: "_s + cloud_error_text::loggable(error));
            // Only the state changes on a failure; the model keeps the rows it last received, and
            // a later delivery sets the state back to loaded.
            m_sheetsState = SheetsState::failed;
            emit stateChanged();
        });
}

void CallSheetListController::openSheet(const QString& sheetId)
{
    if (m_teamState == TeamState::resolved) {
        emit navigationRequested(CallSheetEditorRoute{m_teamId, sheetId});
    }
}

void CallSheetListController::showOptions(const QString& sheetId)
{
    if (m_teamState != TeamState::resolved) {
        return;
    }
    m_optionsSheetId = sheetId;
    CommandMenuPrompt prompt;
    prompt.kind = QString::fromLatin1(CallSheetListPrompts::kSheetOptions);
    prompt.commands = {command(u"duplicateSheet"_s), command(u"deleteSheet"_s)};
    prompt.anchorId = sheetId;
    detach(runChosenCommand(m_prompts, std::move(prompt)), u"Couldn't open the options: "_s);
}

QCoro::Task<void> CallSheetListController::newSheet()
{
    if (m_teamState != TeamState::resolved || m_prompts == nullptr) {
        co_return;
    }
    QPointer<CallSheetListController> self(this);
    const QString teamId = m_teamId;
    const std::optional<QString> sheetId = co_await m_prompts->newCallSheet(teamId);
    // A prompt closed without a sheet, a screen no longer shown and a destroyed controller all end
    // here without navigation.
    if (!self || !sheetId || !self->isShown()) {
        co_return;
    }
    emit navigationRequested(CallSheetEditorRoute{teamId, *sheetId});
}

QCoro::Task<void> CallSheetListController::duplicateSheet(QString sheetId)
{
    if (m_dependencies.service == nullptr || sheetId.isEmpty()) {
        co_return;
    }
    QPointer<CallSheetListController> self(this);
    const std::shared_ptr<CallSheetService> service = m_dependencies.service;
    try {
        co_await service->duplicateCallSheet(m_teamId, sheetId);
    } catch (const std::exception& error) {
        if (self && self->isShown()) {
            self->showMessage(u"Couldn't duplicate: "_s + cloud_error_text::messageOf(error));
        }
    }
}

QCoro::Task<void> CallSheetListController::deleteSheet(QString sheetId)
{
    // A sheet that is no longer in the list gives a negative row, and then no question is asked.
    const int row = m_sheets->rowOf(sheetId);
    if (m_dependencies.service == nullptr || row < 0 || m_prompts == nullptr) {
        co_return;
    }
    QPointer<CallSheetListController> self(this);
    const std::shared_ptr<CallSheetService> service = m_dependencies.service;
    ConfirmPrompt prompt;
    prompt.title = u"Delete call sheet?"_s;
    // The row is used only before the wait. The stream may reorder the list while the question is
    // open, so the deletion itself goes by sheetId.
    prompt.message = u"Delete \""_s + m_sheets->at(row).title() + u"\"? This can't be undone."_s;
    prompt.actionText = u"Delete"_s;
    prompt.destructive = true;
    const bool confirmed = co_await m_prompts->confirm(std::move(prompt));
    // A confirmed deletion goes ahead even when the screen is no longer shown; the controller must
    // still exist because m_teamId is read from it.
    if (!self || !confirmed) {
        co_return;
    }
    try {
        co_await service->deleteCallSheet(m_teamId, sheetId);
    } catch (const std::exception& error) {
        if (self && self->isShown()) {
            self->showMessage(u"Couldn't delete: "_s + cloud_error_text::messageOf(error));
        }
    }
}
