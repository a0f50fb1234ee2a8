/*
 * Runs the edit of one member's name and photo, from picking to storing. pickPhoto() checks the
 * chosen file and keeps its bytes and picture in memory; save() hands name, bytes and team id to
 * TeamService. The busy flag ties them together: while a save is being written, neither flow
 * starts. Both wait on other objects, so each watches the controller through a QPointer and tests
 * it before touching a member again.
 */
#include "team_profile_controller.h"

#include <app/services/cloud_error_text.h>
#include <app/services/film_service_exception.h>
#include <app/services/photo_picker.h>
#include <app/services/team_service.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

// m_name is read from m_member, not from the moved-from parameter, and so relies on m_member being
// declared first.
TeamProfileController::TeamProfileController(TeamService* teams, PhotoPicker* picker, std::optional<TeamMember> member,
                                             QString teamId, bool isFirstTime, QObject* parent)
    : ScreenController(parent),
      m_teams(teams),
      m_picker(picker),
      m_member(std::move(member)),
      m_teamId(std::move(teamId)),
      m_isFirstTime(isFirstTime),
      m_name(m_member ? m_member->displayName : QString())
{
    addCommand(u"save"_s, u"Save"_s, QString(), [this] { detach(save(), QString()); });
    QAction* skip = addCommand(u"skip"_s, u"Skip for now"_s, QString(), [this] {
        if (!m_busy) {
            emit closeRequested(false);
        }
    });
    skip->setVisible(m_isFirstTime);
}

TeamProfileController::~TeamProfileController() = default;

QString TeamProfileController::title() const
{
    return m_isFirstTime ? u"Welcome to the team"_s : u"Your profile"_s;
}

void TeamProfileController::_setBusy(bool busy)
{
    m_busy = busy;
    command(u"save"_s)->setEnabled(!busy);
    command(u"skip"_s)->setEnabled(!busy);
    emit stateChanged();
}

QCoro::Task<void> TeamProfileController::pickPhoto()
{
    if (m_busy || m_picker == nullptr) {
        co_return;
    }
    QPointer<TeamProfileController> self(this);
    const std::optional<QString> path = co_await m_picker->pickPhoto();
    // A save may have begun while the picker was open; it has already copied its photo, so the
    // late pick is dropped.
    if (!self || !path || m_busy) {
        co_return;
    }
    const QFileInfo info(*path);
    if (info.size() > kMaxPhotoBytes) {
        showMessage(u"Choose a photo under 20 MB."_s);
        co_return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(u"Couldn't read that photo: "_s + file.errorString());
        co_return;
    }
    // Reads one byte past the limit to notice growth: 20971520 bytes pass, 20971521 are refused.
    const QByteArray bytes = file.read(kMaxPhotoBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxPhotoBytes) {
        // An empty file changes nothing; one that grew past the limit meanwhile is refused.
        if (!bytes.isEmpty()) {
            showMessage(u"Choose a photo under 20 MB."_s);
        }
        co_return;
    }
    m_photoBytes = bytes;
    m_pickedImage = QImage::fromData(bytes);
    emit stateChanged();
}

QCoro::Task<bool> TeamProfileController::save()
{
    if (m_busy) {
        co_return false;
    }
    QPointer<TeamProfileController> self(this);
    _setBusy(true);
    // setName() still works during a save; a name typed then is not part of this write.
    const QString name = m_name;
    const std::optional<QByteArray> photo = m_photoBytes;
    const QString teamId = m_teamId;
    QString failure;
    try {
        co_await m_teams->updateMyProfile(name, photo, teamId);
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    // Without the controller only locals may be used; the caller still learns whether the write
    // succeeded.
    if (!self) {
        co_return failure.isNull();
    }
    if (!failure.isNull()) {
        _setBusy(false);
        showMessage(u"Couldn't save your profile: "_s + failure);
        co_return false;
    }
    // Busy stays set after success, so no second save starts before the sheet closes. No member is
    // touched after the signal, since a receiver may delete the controller.
    emit closeRequested(true);
    co_return true;
}
