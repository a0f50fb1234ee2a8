#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/team_member.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class PhotoPicker;
class TeamService;

// The profile sheet of the user's member document in one team: the display name and a photo.
// A picked photo shows at once and is stored only by save(), through the caller's TeamService
// (resized to a 256 × 256 PNG there). A file over kMaxPhotoBytes is not read ("Choose a photo
// under 20 MB."). A failed save shows "Couldn't save your profile: " and the error and keeps the
// name and the picked photo.
//
// Commands: "save" (disabled while saving) and "skip" (visible the first time only); both end
// the sheet through closeRequested (true after a save, false for "Skip for now").
class TeamProfileController : public ScreenController {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPhotoBytes = 20LL * 1024 * 1024;

    TeamProfileController(TeamService* teams, PhotoPicker* picker, std::optional<TeamMember> member, QString teamId,
                          bool isFirstTime, QObject* parent = nullptr);
    ~TeamProfileController() override;

    bool isFirstTime() const { return m_isFirstTime; }
    QString title() const;
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The stored photo's address; none without one.
    std::optional<QString> photoUrl() const { return m_member ? m_member->photoUrl : std::nullopt; }
    // The picked photo (bytes as read) and its picture (null when it can't be decoded).
    const std::optional<QByteArray>& photoBytes() const { return m_photoBytes; }
    const QImage& pickedImage() const { return m_pickedImage; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<void> pickPhoto();
    // True when the profile was stored.
    QCoro::Task<bool> save();

signals:
    void stateChanged();
    void closeRequested(bool saved);

private:
    void _setBusy(bool busy);

    TeamService* m_teams;
    PhotoPicker* m_picker;
    std::optional<TeamMember> m_member;
    QString m_teamId;
    bool m_isFirstTime;
    QString m_name;
    std::optional<QByteArray> m_photoBytes;
    QImage m_pickedImage;
    bool m_busy = false;
};
