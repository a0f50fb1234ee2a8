/*
 * Builds the row commands once, then aims them at whichever cut open() stored last. Linking runs
 * as a detached coroutine that waits for the picker and then hands one change to the cut editor;
 * unlinking and deleting go to the editor directly. Rows are numbered by their place in the
 * visible list, so the same cut can carry a different default number when that list changes.
 */
#include "cut_row_menu.h"

#include <app/controllers/command.h>
#include <app/controllers/film/cut_editor.h>
#include <app/controllers/film/cut_play_links.h>
#include <app/controllers/film/game_cut_list.h>
#include <app/controllers/screen_controller.h>

#include <QAction>
#include <QPointer>

using namespace Qt::StringLiterals;

CutRowMenu::CutRowMenu(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    const struct {
        const char16_t* name;
        const char16_t* text;
        const char16_t* icon;
        std::function<void(const FilmCut&)> run;
    } items[] = {
        {u"addCutToTape", u"Add to tape…", u"playlist_add", [this](const FilmCut& cut) { emit addToTapeRequested({cut.id}); }},
        {u"linkPlay", u"Link to a play…", u"link", [this](const FilmCut& cut) { linkPlay(cut); }},
        {u"unlinkPlay", u"Unlink", u"link_off", [this](const FilmCut& cut) { unlinkPlay(cut); }},
        {u"deleteCut", u"Delete", u"delete", [this](const FilmCut& cut) { m_dependencies.editor->deleteCut(cut); }},
    };
    for (const auto& item : items) {
        const QString name = QString::fromUtf16(item.name);
        QAction* command = makeCommand(m_dependencies.commandOwner, name, QString::fromUtf16(item.text),
                                       QString::fromUtf16(item.icon));
        setCommandMenuId(command, u"row-"_s + name);
        // The handler copies `run` because the table is local to the constructor. The menu is the
        // connection's context, so a command that outlives it no longer calls into it. Until a
        // menu has been opened there is no cut and a trigger does nothing.
        connect(command, &QAction::triggered, this, [this, run = item.run] {
            if (m_cut) {
                run(*m_cut);
            }
        });
        m_commands.append(command);
    }
    setDestructiveCommand(command(u"deleteCut"_s), true);
}

QAction* CutRowMenu::command(const QString& name) const
{
    for (QAction* command : m_commands) {
        if (command->objectName() == name) {
            return command;
        }
    }
    return nullptr;
}

std::optional<CommandMenuPrompt> CutRowMenu::open(const QString& cutId, std::optional<QPoint> at)
{
    const std::optional<FilmCut> cut = m_dependencies.list->visibleCut(cutId);
    if (!cut || !m_dependencies.editor->isEditor()) {
        return std::nullopt;
    }
    // A copy taken at opening, so the commands see the cut as it was then. A refused open returns
    // earlier and leaves the previous cut in place.
    m_cut = cut;
    command(u"linkPlay"_s)->setVisible(m_dependencies.canLink);
    command(u"unlinkPlay"_s)->setVisible(m_dependencies.canLink && cut->playId.has_value());
    const qsizetype index = m_dependencies.list->visibleIndexOf(cutId);
    return CommandMenuPrompt{u"row-menu-popup"_s, m_commands, cut->displayName(static_cast<int>(index + 1)), at, cutId};
}

void CutRowMenu::linkPlay(const FilmCut& cut)
{
    // The prompts are checked here because choosePlayFor() uses them without a check of its own.
    if (!m_dependencies.editor->isEditor() || !m_dependencies.canLink || m_prompts == nullptr) {
        return;
    }
    detachTask(choosePlayFor(cut), this, QString::fromUtf16(CutPlayLinks::kLinkFailed), m_dependencies.onFailure);
}

QCoro::Task<void> CutRowMenu::choosePlayFor(FilmCut cut)
{
    // The picker may stay open for long, and the menu can be destroyed meanwhile. The cut is taken
    // by value for the same reason.
    QPointer<CutRowMenu> self(this);
    CutPlayLinks* links = m_dependencies.links;
    const qsizetype index = m_dependencies.list->visibleIndexOf(cut.id);
    // Index 2 gives number 3; a cut that is not in the visible list (a negative index) falls back
    // to 1.
    const QString name = cut.displayName(static_cast<int>(index >= 0 ? index + 1 : 1));
    links->beginChoosing(cut.playId);
    PlayLinkPrompt prompt{QString::fromUtf16(CutPlayLinks::kLinkTitle),
                          name + u" · "_s + formatCutTime(cut.startSec) + u" – "_s + formatCutTime(cut.endSec), links};
    const std::optional<QString> chosen = co_await m_prompts->choosePlay(std::move(prompt));
    // `self` must be tested first, since the tests after it and the code below read members. The
    // last test compares with the link the cut had when the picker opened.
    if (!self || !m_dependencies.isShown() || !chosen || chosen->isEmpty() || chosen == cut.playId) {
        co_return;
    }
    // Read before the write, so the confirmation keeps this name even if the playbook changes
    // while the write runs.
    const QString playName = links->chipText(*chosen);
    FilmCutsService::CutUpdate update;
    update.playId = *chosen;
    m_dependencies.editor->writeCut(
        cut.id, update, QString::fromUtf16(CutPlayLinks::kLinkFailed),
        [this, playName] { emit messageRequested(u"Linked to "_s + playName, ScreenMessage::kShortDurationMs); },
        CutEditor::AfterWrite::nothing);
}

void CutRowMenu::unlinkPlay(const FilmCut& cut)
{
    if (!cut.playId) {
        return;
    }
    const QString playName = m_dependencies.links->chipText(*cut.playId);
    FilmCutsService::CutUpdate update;
    // Removal has its own flag; `playId` stays unset in this update.
    update.unlinkPlay = true;
    m_dependencies.editor->writeCut(
        cut.id, update, QString::fromUtf16(CutPlayLinks::kUnlinkFailed),
        [this, playName] { emit messageRequested(u"Unlinked from "_s + playName, ScreenMessage::kShortDurationMs); },
        CutEditor::AfterWrite::nothing);
}
