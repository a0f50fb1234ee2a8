/*
 * Turns the coach's actions on one tab into calls on the mode's library, and the library's changes
 * back into cards. _refresh is the one place that fills the cards model: it runs at construction,
 * on the library's changed signal and after a failed write, and reads the items and the default
 * afresh. Creating and opening finish at once and ask for the designer, while the default and
 * delete flows are coroutines. Since the controller or the library may be destroyed while these
 * wait, they hold guarded pointers and look at them again before touching either.
 */
#include "playbook_tab_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/playbook/playbook_tab_items_model.h>
#include <app/controllers/screen_prompts.h>
#include <app/providers/mode_playbook.h>
#include <app/services/cloud_error_text.h>

#include <QAction>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kTabSaveFailed = u"Couldn't save: "_s;
const QString kTabDeleteFailed = u"Couldn't delete: "_s;

} // namespace

PlaybookTabController::PlaybookTabController(PlaybookTabKind kind, QPointer<ModePlaybook> library, QObject* parent)
    : ScreenController(parent), m_kind(kind), m_library(std::move(library)), m_items(new PlaybookTabItemsModel(this))
{
    _makeCommands();
    if (m_library) {
        // With this as the context object the connection ends with the controller, so the lambda
        // cannot run on a destroyed one.
        connect(m_library, &ModePlaybook::changed, this, [this] { _refresh(); });
    }
    // The signal tells of later changes only, so the first fill is made here.
    _refresh();
}

PlaybookTabController::~PlaybookTabController() = default;

// The item commands read m_currentId when they are triggered, not when they are made, so
// setCurrentItem must come before the trigger.
void PlaybookTabController::_makeCommands()
{
    const playbook_tabs::TabTexts texts = playbook_tabs::textsFor(m_kind);
    addCommand(u"newItem"_s, texts.addTooltip, u"add"_s, [this] { createItem(); });
    addCommand(u"openItem"_s, u"Open"_s, QString(), [this] { openItem(m_currentId); });
    QAction* star = addCommand(u"toggleDefault"_s, u"Default formation"_s, u"star_border"_s,
                               [this] { detach(toggleDefault(m_currentId), kTabSaveFailed); });
    // The command exists on the defenses tab too, only hidden, so toggleDefault checks the kind
    // again itself.
    star->setVisible(m_kind == PlaybookTabKind::formations);
    QAction* remove = addCommand(u"deleteItem"_s, u"Delete"_s, u"delete"_s,
                                 [this] { detach(deleteItem(m_currentId), kTabDeleteFailed); });
    setDestructiveCommand(remove, true);
}

void PlaybookTabController::_refresh()
{
    if (!m_library) {
        m_items->setItems({});
    } else {
        m_items->setItems(m_kind == PlaybookTabKind::formations ? m_library->formations() : m_library->defenses());
    }
    // Set after the items, so that the rows are already in place when the change of default is
    // reported.
    m_items->setDefaultId(m_kind == PlaybookTabKind::formations ? defaultFormationId() : std::nullopt);
    const bool empty = m_items->rowCount() == 0;
    // m_empty starts as true, so a first fill without items emits nothing; going from 0 to 3 cards
    // emits once, and from 3 to 4 not at all.
    if (empty != m_empty) {
        m_empty = empty;
        emit emptyStateChanged();
    }
}

std::optional<QString> PlaybookTabController::defaultFormationId() const
{
    return m_library ? m_library->defaultFormationId() : std::nullopt;
}

bool PlaybookTabController::showsEmptyState() const
{
    return m_empty;
}

// Hands out a copy, which stays valid when the rows change during a wait; a negative row means
// that no card has the id.
std::optional<Play> PlaybookTabController::_item(const QString& itemId) const
{
    const int row = m_items->rowOf(itemId);
    return row >= 0 ? std::optional<Play>(m_items->at(row)) : std::nullopt;
}

void PlaybookTabController::createItem()
{
    if (!m_library) {
        return;
    }
    if (m_kind == PlaybookTabKind::formations) {
        m_library->createNewFormation();
    } else {
        m_library->createNewDefense();
    }
    emit designerRequested();
}

void PlaybookTabController::openItem(const QString& itemId)
{
    const std::optional<Play> item = _item(itemId);
    if (!m_library || !item) {
        return;
    }
    // A defense opens as a defense, a formation as the play it is.
    m_library->open(*item);
    emit designerRequested();
}

// Takes the id by value: the command passes m_currentId, which may change while the coroutine
// waits.
QCoro::Task<void> PlaybookTabController::toggleDefault(QString formationId)
{
    QPointer<ModePlaybook> library = m_library;
    if (!library || m_kind != PlaybookTabKind::formations || !_item(formationId)) {
        co_return;
    }
    // Left empty, it clears the default: with A as the default, toggling A passes nothing on and
    // toggling B passes B.
    std::optional<QString> next;
    if (playbook_tabs::starAction(defaultFormationId(), formationId) == playbook_tabs::StarAction::setDefault) {
        next = formationId;
    }
    QPointer<PlaybookTabController> self(this);
    try {
        co_await library->setDefaultFormation(next);
    } catch (const std::exception& error) {
        if (self) {
            _showFailure(kTabSaveFailed, error);
        }
    }
}

QCoro::Task<void> PlaybookTabController::deleteItem(QString itemId)
{
    const std::optional<Play> item = _item(itemId);
    if (!item || m_prompts == nullptr) {
        co_return;
    }
    QPointer<PlaybookTabController> self(this);
    const ConfirmPrompt prompt{playbook_tabs::textsFor(m_kind).deleteTitle, playbook_tabs::deleteMessage(m_kind, item->name),
                               u"Delete"_s, true};
    // The dialog may stay open for long, so the controller is checked before its members are read
    // again, and the library is fetched only afterwards.
    const bool confirmed = co_await m_prompts->confirm(prompt);
    if (!self || !confirmed) {
        co_return;
    }
    QPointer<ModePlaybook> library = m_library;
    if (!library) {
        co_return;
    }
    try {
        // Clearing shares the try block with the deletion: when it throws, the item is not
        // deleted.
        if (playbook_tabs::deletionClearsDefault(m_kind, library->defaultFormationId(), itemId)) {
            const std::optional<QString> noDefault;
            co_await library->setDefaultFormation(noDefault);
            // Both may have gone during the wait, and the lines below read m_kind and call the
            // library.
            if (!self || !library) {
                co_return;
            }
        }
        // The tackle book trashes both kinds as plays; the flag book keeps defenses apart.
        if (m_kind == PlaybookTabKind::defenses && library->mode() == AppMode::flag) {
            co_await library->deleteDefense(itemId);
        } else {
            co_await library->deletePlay(itemId);
        }
    } catch (const std::exception& error) {
        if (self) {
            _showFailure(kTabDeleteFailed, error);
        }
    }
}

void PlaybookTabController::_showFailure(const QString& failureText, const std::exception& error)
{
    // A failed write may leave the library changed without a word; the cards follow it all the same.
    _refresh();
    showMessage(failureText + cloud_error_text::messageOf(error));
}
