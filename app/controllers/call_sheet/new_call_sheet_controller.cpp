/*
 * Offers the templates for a new call sheet and creates the sheet from the selected one. The
 * choices are the built-in templates followed by the team's, rebuilt on each stream delivery, and
 * the selection is kept by id across rebuilds. create() resolves that id, blocks further input
 * while the service works, and then either emits created() or unlocks and shows the error.
 */
#include "new_call_sheet_controller.h"

#include <app/models/call_sheet/builtin_templates.h>
#include <app/services/call_sheet_service.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_service_exception.h>

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

NewCallSheetController::NewCallSheetController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    addCommand(u"create"_s, u"Create call sheet"_s, QString(),
               [this] { detach(create(), u"Couldn't create the call sheet: "_s); });
    // Fills in the built-in templates and a first selection before start() has opened the stream.
    setChoices({});
}

NewCallSheetController::~NewCallSheetController() = default;

bool NewCallSheetController::isShown() const
{
    return !m_dependencies.isShown || m_dependencies.isShown();
}

void NewCallSheetController::start()
{
    if (m_started || m_dependencies.service == nullptr) {
        return;
    }
    m_started = true;
    m_subscription = m_dependencies.service->teamTemplatesStream(
        m_dependencies.teamId, this, [this](const QList<CallSheetTemplate>& templates) { setChoices(templates); },
        // A failed stream leaves the built-in templates alone.
        [this](const FilmServiceException&) { setChoices({}); });
}

void NewCallSheetController::setChoices(const QList<CallSheetTemplate>& teamTemplates)
{
    m_teamTemplates = teamTemplates;
    m_choices = builtin_templates::kBuiltInTemplateList();
    m_choices.append(teamTemplates);
    // A selection that is still offered stays. If a selected team template disappears from the
    // delivery, the first choice takes its place.
    const bool known = std::any_of(m_choices.cbegin(), m_choices.cend(),
                                   [this](const CallSheetTemplate& choice) { return choice.id == m_selectedId; });
    if (!known && !m_choices.isEmpty()) {
        m_selectedId = m_choices.first().id;
    }
    emit stateChanged();
}

void NewCallSheetController::select(const QString& templateId)
{
    // While a sheet is being created the selection stays as the user left it.
    if (templateId == m_selectedId || m_busy) {
        return;
    }
    m_selectedId = templateId;
    emit stateChanged();
}

QCoro::Task<void> NewCallSheetController::create()
{
    // The template is held in the coroutine, so a delivery that changes m_teamTemplates or
    // m_selectedId during the wait does not affect the sheet being created.
    const std::optional<CallSheetTemplate> chosen = builtin_templates::resolveTemplate(m_selectedId, m_teamTemplates);
    if (!chosen || m_busy || m_dependencies.service == nullptr) {
        co_return;
    }
    QPointer<NewCallSheetController> self(this);
    const std::shared_ptr<CallSheetService> service = m_dependencies.service;
    m_busy = true;
    command(u"create"_s)->setEnabled(false);
    emit stateChanged();
    QString sheetId;
    try {
        sheetId = co_await service->createCallSheet(m_dependencies.teamId, chosen->id, m_dependencies.mode, m_opponent,
                                                    m_week, chosen->colorKey);
    } catch (const std::exception& error) {
        if (!self || !self->isShown()) {
            co_return;
        }
        // Only a failure unlocks the form, so that the user can try again. After a success m_busy
        // stays set and the command disabled, which prevents a second sheet from the same form.
        self->m_busy = false;
        self->command(u"create"_s)->setEnabled(true);
        emit self->stateChanged();
        self->showMessage(u"Couldn't create the call sheet: "_s + cloud_error_text::messageOf(error),
                          ScreenMessage::kLongDurationMs);
        co_return;
    }
    if (self && self->isShown()) {
        emit self->created(sheetId);
    }
}
