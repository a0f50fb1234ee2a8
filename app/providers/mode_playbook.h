#pragma once

#include <app/models/app_mode.h>
#include <app/models/play.h>
#include <app/models/play_group.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class PlayProvider;

// One mode's half of PlayProvider under one set of names, so that a view shared by the flag and
// the tackle playbook holds one value instead of asking "tackle?" before every operation. Each
// call forwards to the store's operation of that mode (deletePlay or deleteTacklePlay, and so
// on); with the store gone, reads answer nothing and writes do nothing.
class ModePlaybook {
public:
    ModePlaybook(PlayProvider* store, AppMode mode = AppMode::flag);
    ModePlaybook(const QPointer<PlayProvider>& store, AppMode mode = AppMode::flag);

    PlayProvider* store() const;
    AppMode mode() const { return m_mode; }
    explicit operator bool() const { return !m_store.isNull(); }

    // The plays of type play, in stored order (formations and defenses left out).
    QList<Play> plays() const;
    // The folders in stored order.
    QList<PlayGroup> groups() const;

    // Makes the play the open play of the designer.
    void loadPlay(const Play& play) const;
    // A new, unsaved open play: the flag line-up, or a tackle play on a high-school field without
    // an end zone (the settings' tackle defaults are not applied).
    void createNewPlay() const;
    QCoro::Task<std::optional<QString>> duplicatePlay(QString playId) const;
    QCoro::Task<void> deletePlay(QString playId) const;

    QCoro::Task<void> createGroup(QString name) const;
    QCoro::Task<void> renameGroup(QString groupId, QString name) const;
    QCoro::Task<void> deleteGroup(QString groupId) const;
    QCoro::Task<void> addToGroup(QString playId, QString groupId) const;
    QCoro::Task<void> removeFromGroup(QString playId, QString groupId) const;

private:
    QPointer<PlayProvider> m_store;
    AppMode m_mode;
};
