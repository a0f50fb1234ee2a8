#pragma once

#include <app/models/app_mode.h>

#include <platform/clock.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppButton;
class AppDialog;
class AppModeProvider;
class AppTopBar;
class PlayProvider;
class RebuildingView;

// The playbook's trash: what was deleted in the last 30 days, with the days left before each entry
// goes, a restore button and a delete-for-good button per entry, and "Empty All" in the top bar
// while anything is in the trash. It shows the trash of the playbook mode in use (AppModeProvider):
// the flag trash in flag mode, the tackle trash in tackle mode, where plays are deleted without a
// question and can only be brought back from here.
//
// The screen keeps no state of its own: it reads the mode's trash from PlayProvider and rebuilds
// its list whenever the library or the mode changes. What each row says and what a restore does
// are decided by recently_deleted (models); the days left are counted on the injected clock.
class RecentlyDeletedScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecentlyDeletedScreen(platform::Clock& clock = platform::Clock::system(), QWidget* parent = nullptr);
    ~RecentlyDeletedScreen() override;

    // The mode whose trash is shown.
    AppMode mode() const { return m_mode; }

    // The coach's actions, as the buttons start them. A restore asks nothing and reports
    // "<name> restored" (or that the entry has nothing to restore); the other two ask first.
    QCoro::Task<void> restore(QString entryId);
    QCoro::Task<void> showPermanentDeleteDialog(QString entryId);
    QCoro::Task<void> showEmptyTrashDialog();

    // Views, for tests and pictures.
    AppTopBar* topBar() const { return m_topBar; }
    AppButton* emptyAllButton() const { return m_emptyAll; }
    QWidget* body() const;
    bool showsEmptyState() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attach();
    void refresh();
    QWidget* buildList();
    QWidget* buildEmptyState();
    // Runs a started store operation while its dialog stays open, then closes the dialog and
    // shows `doneMessage`, unless the dialog was closed meanwhile.
    QCoro::Task<void> finishConfirmed(QPointer<AppDialog> dialog, QCoro::Task<void> operation, QString doneMessage);

    platform::Clock& m_clock;
    QPointer<PlayProvider> m_store;
    QPointer<AppModeProvider> m_modes;
    AppMode m_mode = AppMode::flag;
    AppTopBar* m_topBar = nullptr;
    AppButton* m_emptyAll = nullptr;
    RebuildingView* m_body = nullptr;
    bool m_attached = false;
};
