#pragma once

#include <app/models/app_mode.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/providers/user_scope.h>

#include <QString>

#include <qcoro/qcorotask.h>

// The cloud copy of the playbook as the store sees it. The store calls these after its local writes;
// each of them returns at once unless the cloud side takes part (the play and folder calls need cloud
// sync on for the store's user; the tag order goes to the user document whenever that user is signed
// in). The play and folder calls never fail: a cloud failure becomes the sync status.
class PlaybookMirror {
public:
    virtual ~PlaybookMirror() = default;

    virtual QCoro::Task<void> savePlay(AppMode mode, Play play) = 0;
    virtual QCoro::Task<void> saveGroup(AppMode mode, PlayGroup group) = 0;
    virtual QCoro::Task<void> deletePlay(AppMode mode, QString playId) = 0;
    virtual QCoro::Task<void> deleteGroup(AppMode mode, QString groupId) = 0;
    // Reads the tag order of the user document, which replaces the store's when present, or uploads
    // the store's when the document has none. Failures reach the caller.
    virtual QCoro::Task<void> syncTagOrder(UserScope scope) = 0;
    // Writes the store's tag order to the user document. Failures reach the caller.
    virtual QCoro::Task<void> saveTagOrder(UserScope scope) = 0;
};
