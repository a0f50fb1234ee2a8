#pragma once

#include <app/models/app_mode.h>
#include <app/models/defense_template.h>
#include <app/models/deleted_item.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/play_tag.h>
#include <app/models/recently_deleted.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class PlayEditor;
class PlayProvider;
class PlaybookStore;
struct Playbook;

// One mode's playbook library, as the playbook screens and their controllers use it: the stored
// items, folders, defense templates and trash of the flag or the tackle playbook, the tag order
// (shared by both modes), and every library operation on them under one name for both modes. A
// controller that shows a library takes this object, not the whole PlayProvider.
//
// PlayProvider owns one per mode (PlayProvider::library). changed() follows the provider's
// libraryChanged(): a view of the library listens to it and not to editing. Every operation is
// all or nothing: a failed write leaves the lists and the store as they were and reaches the
// caller; reads never change under a view's feet. After the provider is gone, reads answer
// nothing and operations do nothing.
class ModePlaybook : public QObject {
    Q_OBJECT
public:
    ModePlaybook(PlayProvider& provider, PlaybookStore& store, PlayEditor& editor, AppMode mode);
    ~ModePlaybook() override;

    AppMode mode() const { return m_mode; }

    // ---- The library (stored order) ----

    // The items of type play (formations and defenses left out).
    QList<Play> plays() const;
    QList<Play> formations() const;
    QList<Play> defenses() const;
    // Every item of the mode: plays, formations and defenses.
    QList<Play> items() const;
    // items() as far as they are known: while the mode's plays are still being read
    // (isLoadingPlays()), the first stored items only (PlaybookStore::playsHead()), so that a grid
    // shows its first screenful at once and the whole list follows with changed(). For what is
    // shown, never for what is counted, printed or exported: that waits for the whole book.
    QList<Play> itemsSoFar() const;
    QList<PlayGroup> groups() const;
    QList<DefenseTemplate> defenseTemplates() const;
    QList<DeletedItem> trash() const;
    std::optional<QString> defaultFormationId() const;
    // The formation new plays of the mode start from, if it still exists.
    std::optional<Play> defaultFormation() const;
    // The tag order of both modes.
    QList<PlayTag> tagOrder() const;
    // True once when the last merge replaced offline edits by another device's: the notice is
    // taken, so the next call answers false.
    bool takeConflictNotice();

    // ---- Opening items in the designer ----

    // Makes the item the designer's open play (a defense opens as a defense).
    void open(const Play& item);
    // Makes the play the designer's open play in game mode (read-only, on the play's own field).
    void openForGame(const Play& play);
    // A new, unsaved open play of the mode: the flag line-up, or a tackle play on a high-school
    // field without an end zone (the settings' tackle defaults are not applied).
    void createNewPlay();
    void createNewFormation();
    void createNewDefense();

    // ---- Saving the open play ----

    // Whether a save of the open play runs; its start and end notify through changed().
    bool isSaving() const;
    // Whether this mode's plays are still being read from the store; the end notifies.
    bool isLoadingPlays() const;
    // Saves the open play into the playbook it belongs to (PlayProvider::saveCurrentPlay: the
    // designer opens the plays of one mode, so that is this one). Does nothing while a save runs,
    // with no open play or in game mode; a failed write reaches the caller.
    QCoro::Task<void> saveOpenPlay();

    // ---- Operations (all or nothing; a failure reaches the caller) ----

    // Answers the copy's identifier, or nothing when no item has `playId`.
    QCoro::Task<std::optional<QString>> duplicatePlay(QString playId);
    // Moves a play or formation to the trash (it leaves every folder), or a defense (in no folder).
    QCoro::Task<void> deletePlay(QString playId);
    QCoro::Task<void> deleteDefense(QString defenseId);

    // Tackle folders stay on this device.
    QCoro::Task<void> createGroup(QString name);
    QCoro::Task<void> renameGroup(QString groupId, QString name);
    // Moves the folder to the trash; its plays stay.
    QCoro::Task<void> deleteGroup(QString groupId);
    QCoro::Task<void> addToGroup(QString playId, QString groupId);
    QCoro::Task<void> removeFromGroup(QString playId, QString groupId);

    QCoro::Task<void> setDefaultFormation(std::optional<QString> formationId);

    // The trash's entries expire 30 whole days after deletion. A restored play replaces the play of
    // the mode with its identifier, or goes to the end of the list; an entry with nothing to restore
    // (a legacy formation, a missing payload) stays in the trash. Nothing goes to the cloud.
    QCoro::Task<recently_deleted::RestoreOutcome> restoreDeletedItem(QString entryId);
    QCoro::Task<void> permanentlyDeleteItem(QString entryId);
    QCoro::Task<void> emptyTrash();

    // The tag order (both modes).
    QCoro::Task<void> reorderTags(int oldIndex, int newIndex);
    QCoro::Task<void> appendToTagOrder(PlayTag tag);
    // Removes the tag from the order, from every stored play of both modes and from the open play.
    QCoro::Task<void> deleteTag(QString name);

signals:
    void changed();

private:
    const Playbook* _book() const;

    QPointer<PlayProvider> m_provider;
    PlaybookStore& m_store;
    PlayEditor& m_editor;
    const AppMode m_mode;
};
