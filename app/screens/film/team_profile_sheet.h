#pragma once

#include <app/models/film/team_member.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppAvatar;
class AppButton;
class AppTextField;
class CachedImageLoader;
class PhotoPicker;
class QLabel;
class TeamProfileController;
class TeamService;

// The content of the profile sheet: title, the line under it, the avatar (the picked photo, the
// stored photo, or a person icon) with a camera badge that picks a photo, the display name, "Save"
// and, the first time, "Skip for now". It shows a TeamProfileController.
class TeamProfileSheet : public QWidget {
    Q_OBJECT
public:
    // `images` loads the stored photo (none: the sheet shows the person icon until a photo is
    // picked).
    TeamProfileSheet(TeamProfileController* controller, CachedImageLoader* images, QWidget* parent = nullptr);

    AppAvatar* avatar() const { return m_avatar; }
    AppTextField* nameField() const { return m_name; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void loadStoredPhoto(CachedImageLoader* images);

    TeamProfileController* m_controller;
    AppAvatar* m_avatar = nullptr;
    AppTextField* m_name = nullptr;
    AppButton* m_save = nullptr;
    AppButton* m_skip = nullptr;
    QImage m_storedPhoto;
};

// Opens the profile sheet of the user's member document in `teamId` over the context's screen,
// through the caller's service. Answers true after a save, false after "Skip for now" and nothing
// when the sheet was dismissed. `picker` chooses the photo (the desktop's file dialog when null).
QCoro::Task<std::optional<bool>> showTeamProfileSheet(QWidget* context, std::optional<TeamMember> member, QString teamId,
                                                      TeamService* service, bool isFirstTime = false,
                                                      PhotoPicker* picker = nullptr);
