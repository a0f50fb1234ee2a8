/*
 * Builds the profile form over a TeamProfileController and runs it as a bottom sheet whose answer
 * a coroutine awaits. Edits, avatar clicks and the two commands go to the controller; its
 * stateChanged comes back to refresh(), which updates the avatar and the busy look. The stored
 * photo comes from the image cache or a background load and is kept in m_storedPhoto, behind a
 * picked one. showTeamProfileSheet() ties it together: it creates the controller and the content,
 * opens the sheet, and turns the value passed to finish() into its result.
 */
#include "team_profile_sheet.h"

#include <app/controllers/film/team_profile_controller.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/provider_registry.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_avatar.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/desktop_photo_picker.h>
#include <app/widgets/view_task.h>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProfileAvatarDiameter = 88;

// The small camera badge at the avatar's lower right.
class CameraBadge : public QWidget {
public:
    explicit CameraBadge(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(28, 28);
        // Clicks on the badge fall through to the avatar beneath, where the sheet's event filter
        // is installed.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = AppTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colors.primary);
        painter.drawEllipse(rect());
        // An inset of 6 on each side of the 28 pixel disc leaves a 16 by 16 icon.
        MaterialIcons::paint(&painter, QRectF(rect()).adjusted(6, 6, -6, -6), u"photo_camera"_s, theme.colors.onPrimary);
    }
};

// The arguments are taken by value because the coroutine outlives the call that starts it.
// `images` must not be null on entry; loadStoredPhoto() returns before this call when there is no
// loader.
QCoro::Task<void> loadProfilePhoto(QPointer<TeamProfileSheet> sheet, QPointer<CachedImageLoader> images, QString address,
                                   QSize shown, std::function<void(const QImage&)> apply)
{
    const QUrl url(address);
    const std::optional<QImage> image = co_await images->load(url, shown);
    // The sheet may have been closed during the wait. A load without a result leaves the avatar as
    // it was.
    if (sheet && image) {
        apply(*image);
    }
}

} // namespace

TeamProfileSheet::TeamProfileSheet(TeamProfileController* controller, CachedImageLoader* images, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"TeamProfileSheet"_s);
    const AppTheme& theme = AppTheme::dark();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(12);

    auto* title = new QLabel(controller->title(), this);
    title->setObjectName(u"team-profile-title"_s);
    title->setFont(theme.text.titleLarge);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* line = new QLabel(u"How your teammates see you in the Film Room."_s, this);
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    column->addWidget(line);

    m_avatar = new AppAvatar(QString(), kProfileAvatarDiameter, this);
    m_avatar->setObjectName(u"team-profile-avatar"_s);
    m_avatar->setDiscColor(theme.colors.surfaceContainerHighest);
    m_avatar->setCursor(Qt::PointingHandCursor);
    m_avatar->setToolTip(u"Choose a photo"_s);
    m_avatar->installEventFilter(this);
    auto* badge = new CameraBadge(m_avatar);
    // 88 - 28 = 60, so the badge sits flush in the avatar's lower right corner.
    badge->move(kProfileAvatarDiameter - 28, kProfileAvatarDiameter - 28);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);

    m_name = new AppTextField(u"Display name"_s, this);
    m_name->setObjectName(u"team-profile-name"_s);
    // The text is set before textChanged is connected, so filling in the current name is not
    // reported back to the controller as an edit.
    m_name->setText(controller->name());
    m_name->setFieldInputHints(Qt::ImhNoPredictiveText);
    // With the controller as context object, the connection ends with whichever of the two goes
    // first, and the captured pointer is not used after that.
    connect(m_name, &AppTextField::textChanged, controller, [controller](const QString& text) { controller->setName(text); });
    connect(m_name, &AppTextField::submitted, controller, [controller] { controller->command(u"save"_s)->trigger(); });
    column->addWidget(m_name);

    m_save = new AppButton(u"Save"_s, AppButton::Variant::filled, this);
    m_save->setObjectName(u"team-profile-save"_s);
    bindCommand(m_save, controller->command(u"save"_s));
    column->addWidget(m_save);
    m_skip = new AppButton(u"Skip for now"_s, AppButton::Variant::text, this);
    m_skip->setObjectName(u"team-profile-skip"_s);
    bindCommand(m_skip, controller->command(u"skip"_s));
    column->addWidget(m_skip);

    connect(controller, &TeamProfileController::stateChanged, this, [this] { refresh(); });
    // Runs before refresh() so that a photo found in the cache is already there the first time the
    // avatar is filled.
    loadStoredPhoto(images);
    refresh();
}

void TeamProfileSheet::loadStoredPhoto(CachedImageLoader* images)
{
    const std::optional<QString> address = m_controller->photoUrl();
    if (!address || address->isEmpty()) {
        return;
    }
    if (images == nullptr) {
        return;
    }
    // The avatar's size in device pixels, rounded up: 88 at a scale of 1.5 asks for 132, and at
    // 1.1 for 97 instead of 96.8.
    const int side = qCeil(kProfileAvatarDiameter * devicePixelRatioF());
    const QSize shown(side, side);
    if (std::optional<QImage> hit = images->cached(*address, shown)) {
        m_storedPhoto = *hit;
        // No refresh() is needed on a cache hit, because the constructor calls it next. A photo
        // loaded later has to call it itself.
        return;
    }
    QPointer<TeamProfileSheet> self(this);
    detachViewTask(this,
                   loadProfilePhoto(self, images, *address, shown,
                                    [self](const QImage& image) {
                                        if (self) {
                                            self->m_storedPhoto = image;
                                            self->refresh();
                                        }
                                    }),
                   QString());
}

void TeamProfileSheet::refresh()
{
    const QImage& picked = m_controller->pickedImage();
    // The picked photo wins, so a stored photo that arrives after the user has chosen a new one
    // does not replace it on screen.
    if (!picked.isNull()) {
        m_avatar->setImage(picked);
    } else {
        m_avatar->setImage(m_storedPhoto);
    }
    // Without a photo the avatar shows a person icon (no initials).
    m_avatar->setName(QString());
    m_save->setBusy(m_controller->isBusy());
    m_name->setEnabled(!m_controller->isBusy());
}

// A left release on the avatar is consumed even while the controller is busy; it just starts no
// picker then. Other events pass on to their normal handling.
bool TeamProfileSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (!m_controller->isBusy()) {
            detachViewTask(this, m_controller->pickPhoto(), u"Couldn't pick a photo: "_s);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<bool>> showTeamProfileSheet(QWidget* context, std::optional<TeamMember> member, QString teamId,
                                                      TeamService* service, bool isFirstTime, PhotoPicker* picker)
{
    if (context == nullptr || service == nullptr) {
        co_return std::nullopt;
    }
    // The desktop picker lives in the coroutine's frame, so the pointer given to the controller
    // stays valid while the answer is awaited. A picker passed in stays with the caller.
    std::unique_ptr<DesktopPhotoPicker> desktopPicker;
    if (picker == nullptr) {
        desktopPicker = std::make_unique<DesktopPhotoPicker>(context);
        picker = desktopPicker.get();
    }
    auto* sheet = new BottomSheet();
    sheet->setObjectName(u"teamProfileSheet"_s);
    auto* controller = new TeamProfileController(service, picker, std::move(member), std::move(teamId), isFirstTime, sheet);
    auto* content = new TeamProfileSheet(controller, ProviderRegistry::lookup<CachedImageLoader>(context));
    sheet->setContent(content);
    if (isFirstTime) {
        // The greeting asks for a name first: the field has the keyboard as the sheet rises.
        sheet->setInitialFocus(content->nameField()->lineEdit());
    }
    bindScreenMessages(content, controller);
    QPointer<BottomSheet> guard(sheet);
    QObject::connect(controller, &TeamProfileController::closeRequested, sheet, [guard](bool saved) {
        if (guard) {
            guard->finish(QVariant(saved));
        }
    });
    const QVariant answer = co_await sheet->open(context);
    // Tells a dismissal from "Skip for now": an empty QVariant would also convert to false, so the
    // type is checked before the value.
    if (answer.typeId() != QMetaType::Bool) {
        co_return std::nullopt;
    }
    co_return answer.toBool();
}
