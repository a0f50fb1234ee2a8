#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/app_mode.h>
#include <app/models/deleted_item.h>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppModeProvider;
class ModePlaybook;
class RecentlyDeletedModel;
class RecentlyDeletedPrompts;

namespace platform {
class Clock;
}

// The playbook's trash without its widgets: what was deleted in the last 30 days in the playbook
// mode in use (the flag trash in flag mode, the tackle trash in tackle mode), one row per entry
// with the days left counted on the injected clock, and the coach's commands on it. Every read and
// write goes through that mode's ModePlaybook; the model follows the trash and the mode row by row.
//
// Commands (QActions, named for lookups): "emptyTrash" ("Empty All", shown while anything is in the
// trash: asks, then empties it); on the entry set with setCurrentEntry (the card the coach acts
// on): "restoreEntry" (asks nothing; "<name> restored", or that it has nothing to restore) and
// "deleteEntry" (asks, then deletes it for good). A question stays open while its change is
// written and closes when it is stored.
//
// A write that fails shows "Couldn't restore: " or "Couldn't delete: " and the error; the trash
// shows what the store keeps.
class RecentlyDeletedController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<ModePlaybook> flagLibrary;
        QPointer<ModePlaybook> tackleLibrary;
        // Which mode's trash is shown; none shows the flag trash.
        QPointer<AppModeProvider> modes;
    };

    RecentlyDeletedController(Dependencies dependencies, const platform::Clock& clock, QObject* parent = nullptr);
    ~RecentlyDeletedController() override;

    // The screen's dialogs; the screen sets them before the coach can act.
    void setPrompts(RecentlyDeletedPrompts* prompts) { m_prompts = prompts; }

    // The mode whose trash is shown, and its library.
    AppMode mode() const { return m_mode; }
    ModePlaybook* library() const;
    RecentlyDeletedModel* trash() const { return m_trash; }
    bool showsEmptyState() const;

    // The card the entry commands act on.
    void setCurrentEntry(const QString& entryId) { m_currentId = entryId; }

    // The flows, awaited by tests; the commands start them detached.
    QCoro::Task<void> restore(QString entryId);
    QCoro::Task<void> deletePermanently(QString entryId);
    QCoro::Task<void> emptyTrash();

signals:
    // The trash went from empty to not or back, or the mode changed.
    void stateChanged();

private:
    void _makeCommands();
    void _refresh();
    std::optional<DeletedItem> _entry(const QString& entryId) const;
    // Writes a confirmed change of the trash (deletes one entry for good, or every entry when there
    // is no entry); answers whether it was stored, and shows why not.
    static QCoro::Task<bool> _writeTrashChange(QPointer<RecentlyDeletedController> self,
                                               QPointer<ModePlaybook> library, std::optional<QString> entryId);

    QPointer<ModePlaybook> m_flagLibrary;
    QPointer<ModePlaybook> m_tackleLibrary;
    QPointer<AppModeProvider> m_modes;
    const platform::Clock& m_clock;
    RecentlyDeletedPrompts* m_prompts = nullptr;
    AppMode m_mode = AppMode::flag;
    bool m_empty = true;
    QString m_currentId;
    RecentlyDeletedModel* m_trash;
};
