#include "account_screen.h"

#include <app/models/field_level.h>
#include <app/models/theme_mode.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/render/app_fonts.h>
#include <app/screens/auth/auth_look.h>
#include <app/screens/film/join_team_screen.h>
#include <app/screens/playbook/recently_deleted_screen.h>
#include <app/services/network_image_loader.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/centered_scroll_column.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/kit_button.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/social_sign_in_button.h>
#include <app/widgets/transient_message_host.h>

#include <platform/log.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kAccountBlue = 0xFF2196F3;
constexpr QRgb kAccountOrange = 0xFFFF9800;
constexpr QRgb kAccountRed = 0xFFF44336;
constexpr QRgb kAccountGrey = 0xFF9E9E9E;
constexpr QRgb kAccountDivider = 0xFF333333;
constexpr QRgb kAccountHover = 0x14FFFFFF;
constexpr int kSectionGap = 16;
constexpr int kCardPadding = 16;
constexpr int kCardRadius = 16;

// Runs an action of the page to its end; a failure that escapes it is logged, never let across
// the event loop.
QCoro::Task<void> accountAction(QCoro::Task<void> action, QString what)
{
    try {
        co_await std::move(action);
    } catch (const std::exception& error) {
        platform::logLine(u"[AccountScreen] "_s + what + u" failed: "_s + QString::fromUtf8(error.what()));
    }
}

QFont accountFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(AppFonts::family());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* iconLabel(const QString& iconName, QRgb color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    QPixmap pixmap(QSize(size, size) * parent->devicePixelRatioF());
    pixmap.setDevicePixelRatio(parent->devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    MaterialIcons::paint(&painter, QRectF(0, 0, size, size), iconName, QColor::fromRgba(color));
    painter.end();
    label->setPixmap(pixmap);
    return label;
}

void setIcon(QLabel* label, const QIcon& icon, int size)
{
    label->setPixmap(icon.pixmap(QSize(size, size), label->devicePixelRatioF()));
}

void setIcon(QLabel* label, const QString& iconName, QRgb color, int size)
{
    QPixmap pixmap(QSize(size, size) * label->devicePixelRatioF());
    pixmap.setDevicePixelRatio(label->devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    MaterialIcons::paint(&painter, QRectF(0, 0, size, size), iconName, QColor::fromRgba(color));
    painter.end();
    label->setPixmap(pixmap);
}

AppCard* accountCard(QWidget* parent, QVBoxLayout** content, QRgb outline = 0)
{
    auto* card = new AppCard(outline != 0 ? AppCard::Variant::outlined : AppCard::Variant::filled, parent);
    card->setCornerRadius(kCardRadius);
    card->setCustomColors(QColor::fromRgba(AccountScreen::kCardColor),
                          outline != 0 ? QColor::fromRgba(outline) : QColor(), outline != 0 ? 1.5 : 0.0);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(8);
    *content = layout;
    return card;
}

QWidget* cardHeading(const QString& iconName, QRgb iconColor, const QString& title, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (!iconName.isEmpty()) {
        layout->addWidget(iconLabel(iconName, iconColor, 22, row));
    }
    layout->addWidget(auth_look::makeLabel(title, 0xFFFFFFFF, 17, true, row), 1);
    return row;
}

QFrame* rowDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kAccountDivider));
    line->setPalette(palette);
    return line;
}

// The round avatar of the profile: the photo when one is loaded, else the initials (white, bold,
// 32) on blue.
class AccountAvatarDisc : public QWidget {
public:
    explicit AccountAvatarDisc(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"accountAvatar"_s);
        setFixedSize(2 * AccountScreen::kAvatarRadius, 2 * AccountScreen::kAvatarRadius);
    }
    void setContent(const QString& initials, const QImage& photo)
    {
        m_initials = initials;
        m_photo = photo;
        update();
    }
    const QString& initials() const { return m_initials; }
    bool showsPhoto() const { return !m_photo.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF disc(rect());
        QPainterPath clip;
        clip.addEllipse(disc);
        if (!m_photo.isNull()) {
            painter.setClipPath(clip);
            const QImage scaled = m_photo.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation);
            const QRectF source((scaled.width() - width() * devicePixelRatioF()) / 2,
                                (scaled.height() - height() * devicePixelRatioF()) / 2,
                                width() * devicePixelRatioF(), height() * devicePixelRatioF());
            painter.drawImage(disc, scaled, source);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kAccountBlue));
        painter.drawEllipse(disc);
        painter.setPen(Qt::white);
        painter.setFont(accountFont(32, QFont::Bold));
        painter.drawText(disc, Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
    QImage m_photo;
};

// One row of the actions and danger cards: a leading icon, a title (and subtitle), and a trailing
// chevron or other element. It presses like a button (click, Enter, Space).
class AccountActionRow : public KitButton {
public:
    AccountActionRow(const QString& iconName, QRgb iconColor, const QString& title, QRgb titleColor,
                     const QString& subtitle, QWidget* parent)
        : KitButton(parent)
    {
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 10, 4, 10);
        layout->setSpacing(16);
        layout->addWidget(iconLabel(iconName, iconColor, 24, this));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = auth_look::makeLabel(title, titleColor, 16, false, this);
        texts->addWidget(m_title);
        if (!subtitle.isEmpty()) {
            texts->addWidget(auth_look::makeLabel(subtitle, kAccountGrey, 13, false, this));
        }
        layout->addLayout(texts, 1);
        m_trailing = new QHBoxLayout();
        m_trailing->setSpacing(0);
        layout->addLayout(m_trailing);
        for (QLabel* label : findChildren<QLabel*>()) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    void addTrailing(QWidget* widget) { m_trailing->addWidget(widget, 0, Qt::AlignVCenter); }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if ((underMouse() || kit_paint::hasVisibleFocus(this)) && isEnabled()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(kAccountHover));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
    }

private:
    QLabel* m_title = nullptr;
    QHBoxLayout* m_trailing = nullptr;
};

QLabel* chevron(QWidget* parent)
{
    QLabel* label = iconLabel(u"chevron_right"_s, kAccountGrey, 24, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AccountScreen::AccountScreen(QWidget* parent) : QWidget(parent), m_images(std::make_unique<NetworkImageLoader>())
{
    setObjectName(u"AccountScreen"_s);
    AppTheme::applyTo(this, Brightness::dark);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    buildPage();
}

AccountScreen::~AccountScreen() = default;

// ---- Pure rules ----

QString AccountScreen::initialsFor(const std::optional<QString>& displayName, const std::optional<QString>& email)
{
    if (displayName && !displayName->isEmpty()) {
        const QStringList parts = displayName->split(u' ');
        if (parts.size() >= 2) {
            // An empty part (two spaces in a row, a leading space) gives no letter.
            const QString first = parts.at(0).left(1);
            const QString second = parts.at(1).left(1);
            const QString letters = (first + second).toUpper();
            if (!letters.trimmed().isEmpty()) {
                return letters.trimmed();
            }
            const QString anyLetter = displayName->trimmed().left(1).toUpper();
            return anyLetter.isEmpty() ? u"G"_s : anyLetter;
        }
        return displayName->left(1).toUpper();
    }
    if (email && !email->isEmpty()) {
        return email->left(1).toUpper();
    }
    return u"G"_s;
}

bool AccountScreen::isValidPhotoUrl(const std::optional<QString>& address)
{
    return address && NetworkImageLoader::isLoadableAddress(*address);
}

QString AccountScreen::avatarInitials() const
{
    return static_cast<AccountAvatarDisc*>(m_avatar)->initials();
}

bool AccountScreen::avatarShowsPhoto() const
{
    return static_cast<AccountAvatarDisc*>(m_avatar)->showsPhoto();
}

// ---- Building the page ----

void AccountScreen::buildPage()
{
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->setSpacing(0);
    m_topBar = new AppTopBar(u"Account"_s, this);
    m_topBar->setObjectName(u"accountTopBar"_s);
    m_topBar->setTransparent(true);
    m_topBar->setForegroundColor(Qt::white);
    m_topBar->setBackVisible(true);
    screenLayout->addWidget(m_topBar);

    QVBoxLayout* column = addCenteredScrollColumn(this, screenLayout, kMaxContentWidth, QMargins(16, 16, 16, 16));
    QWidget* columnWidget = column->parentWidget();
    const QList<QWidget*> sections{buildProfileCard(columnWidget),    buildTackleCard(columnWidget),
                                   buildAppearanceCard(columnWidget), buildCloudSyncCard(columnWidget),
                                   buildAccountTypeCard(columnWidget), buildActionsCard(columnWidget),
                                   buildDangerCard(columnWidget)};
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i > 0) {
            column->addSpacing(kSectionGap);
        }
        column->addWidget(sections.at(i));
    }
    column->addStretch(1);
}

QWidget* AccountScreen::buildProfileCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = accountCard(parent, &layout);
    card->setObjectName(u"profileCard"_s);
    layout->setSpacing(12);
    m_avatar = new AccountAvatarDisc(card);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);

    m_nameShowRow = new QWidget(card);
    auto* showLayout = new QHBoxLayout(m_nameShowRow);
    showLayout->setContentsMargins(0, 0, 0, 0);
    showLayout->setSpacing(4);
    showLayout->addStretch(1);
    m_nameLabel = new QLabel(m_nameShowRow);
    m_nameLabel->setObjectName(u"accountName"_s);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setTextFormat(Qt::PlainText);
    showLayout->addWidget(m_nameLabel);
    m_editName = new AppIconButton(u"edit"_s, u"Edit name"_s, m_nameShowRow);
    m_editName->setObjectName(u"editNameButton"_s);
    m_editName->setIconSize(20);
    m_editName->setButtonSize(36);
    m_editName->setIconColor(QColor::fromRgba(kAccountGrey));
    showLayout->addWidget(m_editName);
    showLayout->addStretch(1);
    layout->addWidget(m_nameShowRow);

    m_nameEditRow = new QWidget(card);
    auto* editLayout = new QHBoxLayout(m_nameEditRow);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->setSpacing(4);
    m_nameField = auth_look::makeField(QString(), QString(), m_nameEditRow);
    m_nameField->setObjectName(u"nameField"_s);
    m_nameField->setHint(u"Enter your name"_s);
    m_nameField->lineEdit()->setPlaceholderText(u"Enter your name"_s);
    editLayout->addWidget(m_nameField, 1);
    m_confirmName = new AppIconButton(u"check"_s, u"Save name"_s, m_nameEditRow);
    m_confirmName->setObjectName(u"confirmNameButton"_s);
    m_confirmName->setIconColor(QColor::fromRgba(auth_look::kGreen));
    editLayout->addWidget(m_confirmName);
    m_cancelName = new AppIconButton(u"close"_s, u"Cancel"_s, m_nameEditRow);
    m_cancelName->setObjectName(u"cancelNameButton"_s);
    m_cancelName->setIconColor(QColor::fromRgba(kAccountRed));
    editLayout->addWidget(m_cancelName);
    m_nameEditRow->hide();
    layout->addWidget(m_nameEditRow);

    m_emailLabel = auth_look::makeLabel(QString(), kAccountGrey, 14, false, card);
    m_emailLabel->setObjectName(u"accountEmail"_s);
    m_emailLabel->setAlignment(Qt::AlignCenter);
    m_emailLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_emailLabel);

    connect(m_editName, &QAbstractButton::clicked, this, [this] { setEditingName(true); });
    connect(m_cancelName, &QAbstractButton::clicked, this, [this] {
        m_nameText = m_auth ? m_auth->displayName().value_or(QString()) : QString();
        m_nameField->setText(m_nameText);
        setEditingName(false);
    });
    connect(m_nameField, &AppTextField::textChanged, this, [this](const QString& text) { m_nameText = text; });
    connect(m_confirmName, &QAbstractButton::clicked, this, [this] { (void)accountAction(confirmName(), u"Renaming"_s); });
    connect(m_nameField, &AppTextField::submitted, this, [this] { (void)accountAction(confirmName(), u"Renaming"_s); });
    return card;
}

QWidget* AccountScreen::buildTackleCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = accountCard(parent, &layout);
    card->setObjectName(u"tackleModeCard"_s);
    layout->addWidget(cardHeading(u"sports_football"_s, kAccountOrange, u"Tackle Mode"_s, card));
    layout->addWidget(auth_look::makeLabel(u"Default Field Settings"_s, kAccountGrey, 14, true, card));
    layout->addWidget(auth_look::makeLabel(u"Default field level"_s, 0xFFFFFFFF, 14, false, card));
    m_fieldLevel = new SegmentedControl(card);
    m_fieldLevel->setObjectName(u"fieldLevelControl"_s);
    m_fieldLevel->setSegments({u"HS"_s, u"College"_s, u"NFL"_s});
    layout->addWidget(m_fieldLevel);

    auto* endZoneRow = new QHBoxLayout();
    endZoneRow->addWidget(auth_look::makeLabel(u"Show end zone by default"_s, 0xFFFFFFFF, 14, false, card), 1);
    m_endZone = new AppSwitch(card);
    m_endZone->setObjectName(u"endZoneSwitch"_s);
    m_endZone->setAccessibleName(u"Show end zone by default"_s);
    endZoneRow->addWidget(m_endZone);
    layout->addLayout(endZoneRow);

    connect(m_fieldLevel, &SegmentedControl::currentIndexChanged, this,
            [this](int index) { (void)accountAction(chooseFieldLevel(index), u"Setting the field level"_s); });
    connect(m_endZone, &QAbstractButton::clicked, this,
            [this](bool checked) { (void)accountAction(toggleEndZone(checked), u"Setting the end zone"_s); });
    return card;
}

QWidget* AccountScreen::buildAppearanceCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = accountCard(parent, &layout);
    card->setObjectName(u"appearanceCard"_s);
    layout->addWidget(cardHeading(QString(), 0, u"Appearance"_s, card));
    QLabel* note =
        auth_look::makeLabel(u"Theme for app chrome. The play diagram keeps its own fixed look."_s, kAccountGrey, 13,
                             false, card);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_themeMode = new SegmentedControl(card);
    m_themeMode->setObjectName(u"themeModeControl"_s);
    m_themeMode->addSegment(u"Light"_s, u"light_mode"_s);
    m_themeMode->addSegment(u"Dark"_s, u"dark_mode"_s);
    m_themeMode->addSegment(u"System"_s, u"brightness_auto"_s);
    layout->addWidget(m_themeMode);

    auto* losRow = new QHBoxLayout();
    losRow->addWidget(auth_look::makeLabel(u"Show line of scrimmage"_s, 0xFFFFFFFF, 14, false, card), 1);
    m_showLos = new AppSwitch(card);
    m_showLos->setObjectName(u"showLosSwitch"_s);
    m_showLos->setAccessibleName(u"Show line of scrimmage"_s);
    losRow->addWidget(m_showLos);
    layout->addLayout(losRow);

    connect(m_themeMode, &SegmentedControl::currentIndexChanged, this,
            [this](int index) { (void)accountAction(chooseThemeMode(index), u"Setting the theme"_s); });
    connect(m_showLos, &QAbstractButton::clicked, this,
            [this](bool checked) { (void)accountAction(toggleShowLos(checked), u"Setting the line of scrimmage"_s); });
    return card;
}

QWidget* AccountScreen::buildCloudSyncCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = accountCard(parent, &layout);
    card->setObjectName(u"cloudSyncCard"_s);
    layout->addWidget(cardHeading(u"cloud"_s, kAccountBlue, u"Cloud Sync"_s, card));
    auto* statusRow = new QHBoxLayout();
    m_syncStatus = auth_look::makeLabel(QString(), kAccountGrey, 14, false, card);
    m_syncStatus->setObjectName(u"cloudSyncStatus"_s);
    m_syncStatus->setWordWrap(true);
    statusRow->addWidget(m_syncStatus, 1);
    m_cloudSync = new AppSwitch(card);
    m_cloudSync->setObjectName(u"cloudSyncSwitch"_s);
    m_cloudSync->setAccessibleName(u"Cloud Sync"_s);
    statusRow->addWidget(m_cloudSync);
    layout->addLayout(statusRow);

    m_syncingRow = new QWidget(card);
    m_syncingRow->setObjectName(u"syncingRow"_s);
    auto* syncingLayout = new QHBoxLayout(m_syncingRow);
    syncingLayout->setContentsMargins(0, 0, 0, 0);
    syncingLayout->setSpacing(8);
    syncingLayout->addWidget(new CircularProgressIndicator(14, 2.0, m_syncingRow));
    syncingLayout->addWidget(auth_look::makeLabel(u"Syncing..."_s, kAccountGrey, 13, false, m_syncingRow), 1);
    m_syncingRow->hide();
    layout->addWidget(m_syncingRow);

    m_syncError = auth_look::makeLabel(QString(), auth_look::kRed400, 12, false, card);
    m_syncError->setObjectName(u"syncError"_s);
    m_syncError->setWordWrap(true);
    m_syncError->setTextFormat(Qt::PlainText);
    m_syncError->hide();
    layout->addWidget(m_syncError);

    connect(m_cloudSync, &QAbstractButton::clicked, this,
            [this](bool checked) { (void)accountAction(toggleCloudSync(checked), u"Switching cloud sync"_s); });
    return card;
}

QWidget* AccountScreen::buildAccountTypeCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = accountCard(parent, &layout);
    card->setObjectName(u"accountTypeCard"_s);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_accountTypeIconLabel = new QLabel(card);
    m_accountTypeIconLabel->setObjectName(u"accountTypeIcon"_s);
    m_accountTypeIconLabel->setFixedSize(28, 28);
    row->addWidget(m_accountTypeIconLabel);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(auth_look::makeLabel(u"Account Type"_s, 0xFFFFFFFF, 17, true, card));
    m_accountType = auth_look::makeLabel(QString(), kAccountGrey, 14, false, card);
    m_accountType->setObjectName(u"accountTypeLabel"_s);
    texts->addWidget(m_accountType);
    row->addLayout(texts, 1);
    layout->addLayout(row);

    m_linkNote = auth_look::makeLabel(u"Link your account to keep your plays safe and sync across devices."_s,
                                      kAccountGrey, 13, false, card);
    m_linkNote->setObjectName(u"linkNote"_s);
    m_linkNote->setWordWrap(true);
    layout->addWidget(m_linkNote);
    m_linkAccount = new AppButton(u"Link Account"_s, AppButton::Variant::filled, card);
    m_linkAccount->setObjectName(u"linkAccountButton"_s);
    m_linkAccount->setIconName(u"link"_s);
    m_linkAccount->setCustomColors(QColor::fromRgba(kAccountBlue), Qt::white);
    m_linkAccount->setCornerRadius(12);
    m_linkAccount->setFixedHeight(44);
    m_linkAccount->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_linkAccount);
    connect(m_linkAccount, &QAbstractButton::clicked, this,
            [this] { (void)accountAction(_showLinkAccountOptions(), u"Linking"_s); });
    return card;
}

QWidget* AccountScreen::buildActionsCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = accountCard(parent, &layout);
    card->setObjectName(u"actionsCard"_s);
    layout->setContentsMargins(kCardPadding, 6, kCardPadding, 6);
    layout->setSpacing(0);

    auto* join = new AccountActionRow(u"groups"_s, kAccountBlue, u"Join a film team"_s, 0xFFFFFFFF,
                                      u"Enter the code from your head coach"_s, card);
    join->setObjectName(u"joinTeamRow"_s);
    join->addTrailing(chevron(join));
    m_joinTeamRow = join;
    layout->addWidget(join);
    layout->addWidget(rowDivider(card));

    auto* trash = new AccountActionRow(u"delete_outline"_s, kAccountGrey, u"Recently Deleted"_s, 0xFFFFFFFF,
                                       QString(), card);
    trash->setObjectName(u"recentlyDeletedRow"_s);
    trash->addTrailing(chevron(trash));
    m_recentlyDeletedRow = trash;
    layout->addWidget(trash);
    layout->addWidget(rowDivider(card));

    auto* signOutRow = new AccountActionRow(u"logout"_s, kAccountGrey, u"Sign Out"_s, 0xFFFFFFFF, QString(), card);
    signOutRow->setObjectName(u"signOutRow"_s);
    signOutRow->addTrailing(chevron(signOutRow));
    m_signOutRow = signOutRow;
    layout->addWidget(signOutRow);

    connect(m_joinTeamRow, &QAbstractButton::clicked, this,
            [this] { (void)accountAction(openJoinTeam(), u"Joining a team"_s); });
    connect(m_recentlyDeletedRow, &QAbstractButton::clicked, this,
            [this] { (void)accountAction(openRecentlyDeleted(), u"Opening the trash"_s); });
    connect(m_signOutRow, &QAbstractButton::clicked, this,
            [this] { (void)accountAction(signOut(), u"Signing out"_s); });
    return card;
}

QWidget* AccountScreen::buildDangerCard(QWidget* parent)
{
    QVBoxLayout* layout = nullptr;
    AppCard* card = accountCard(parent, &layout, kAccountRed);
    card->setObjectName(u"dangerZoneCard"_s);
    layout->addWidget(auth_look::makeLabel(u"Danger Zone"_s, kAccountRed, 16, true, card));
    auto* row = new AccountActionRow(u"delete_forever"_s, kAccountRed, u"Delete Account"_s, kAccountRed,
                                     u"Permanently deletes your account and all data"_s, card);
    row->setObjectName(u"deleteAccountRow"_s);
    m_deleteChevron = chevron(row);
    row->addTrailing(m_deleteChevron);
    m_deleteSpinner = new CircularProgressIndicator(20, 2.0, row);
    m_deleteSpinner->setObjectName(u"deleteSpinner"_s);
    QPalette spinnerPalette = m_deleteSpinner->palette();
    spinnerPalette.setColor(QPalette::Highlight, QColor::fromRgba(kAccountRed));
    m_deleteSpinner->setPalette(spinnerPalette);
    m_deleteSpinner->setColor(QColor::fromRgba(kAccountRed));
    m_deleteSpinner->hide();
    row->addTrailing(m_deleteSpinner);
    m_deleteRow = row;
    layout->addWidget(row);
    connect(m_deleteRow, &QAbstractButton::clicked, this,
            [this] { (void)accountAction(_deleteAccount(), u"Deleting the account"_s); });
    return card;
}

// ---- Following the state objects ----

void AccountScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void AccountScreen::attach()
{
    if (m_attached) {
        return;
    }
    m_attached = true;
    m_navigator = Navigator::of(this);
    m_auth = ProviderRegistry::lookup<AuthProvider>(this);
    m_settings = ProviderRegistry::lookup<SettingsProvider>(this);
    m_plays = ProviderRegistry::lookup<PlayProvider>(this);
    // Read once, without following: the field keeps what the user types.
    m_nameText = m_auth ? m_auth->displayName().value_or(QString()) : QString();
    m_nameField->setText(m_nameText);
    if (m_auth) {
        connect(m_auth, &AuthProvider::changed, this, &AccountScreen::refresh);
    }
    if (m_settings) {
        connect(m_settings, &SettingsProvider::changed, this, &AccountScreen::refresh);
    }
    if (m_plays) {
        connect(m_plays, &PlayProvider::changed, this, &AccountScreen::refresh);
    }
    if (m_navigator) {
        m_navigator->setWillPopGuard(this, [this] { return mayLeave(); });
    }
    refresh();
}

QCoro::Task<bool> AccountScreen::mayLeave()
{
    co_return !m_isDeleting;
}

bool AccountScreen::isShown() const
{
    if (!m_navigator) {
        return false;
    }
    const QList<Navigator::Route> routes = m_navigator->routes();
    return std::any_of(routes.cbegin(), routes.cend(), [this](const Navigator::Route& route) {
        return route.widget == this;
    });
}

void AccountScreen::showMessage(const QString& text) const
{
    TransientMessageHost::showFor(this, text);
}

void AccountScreen::refresh()
{
    refreshProfile();
    if (m_settings) {
        const FieldLevel level = m_settings->defaultFieldLevel();
        const QSignalBlocker blockLevel(m_fieldLevel);
        m_fieldLevel->setCurrentIndex(level == FieldLevel::highSchool ? 0 : level == FieldLevel::college ? 1 : 2);
        m_endZone->setChecked(m_settings->defaultEndZoneEnabled());
        const QSignalBlocker blockTheme(m_themeMode);
        m_themeMode->setCurrentIndex(static_cast<int>(m_settings->themeMode()));
        m_showLos->setChecked(m_settings->showLos());
    }
    const bool syncOn = m_plays && m_plays->cloudSyncEnabled();
    const bool syncing = m_plays && m_plays->isSyncing();
    m_cloudSync->setChecked(syncOn);
    m_cloudSync->setEnabled(!syncing);
    m_syncStatus->setText(syncOn ? u"Your plays are synced to the cloud"_s : u"Enable to sync plays across devices"_s);
    m_syncingRow->setVisible(syncing);
    const std::optional<QString> syncError = m_plays ? m_plays->syncError() : std::nullopt;
    m_syncError->setText(syncError.value_or(QString()));
    m_syncError->setVisible(syncError.has_value());

    struct AccountTypeLook {
        QString label;
        QString icon;
        QRgb color;
    };
    const QString type = m_auth ? m_auth->authProviderType() : u"none"_s;
    AccountTypeLook look{u"Unknown"_s, u"account_circle"_s, kAccountGrey};
    if (type == "google"_L1) {
        look = {u"Google Account"_s, u"google"_s, kAccountRed};
    } else if (type == "apple"_L1) {
        look = {u"Apple Account"_s, u"apple"_s, 0xFFFFFFFF};
    } else if (type == "email"_L1) {
        look = {u"Email Account"_s, u"email"_s, kAccountBlue};
    } else if (type == "anonymous"_L1) {
        look = {u"Guest Account"_s, u"person_outline"_s, kAccountOrange};
    }
    m_accountType->setText(look.label);
    if (m_accountTypeIcon != look.icon) {
        m_accountTypeIcon = look.icon;
        if (look.icon == "google"_L1) {
            setIcon(m_accountTypeIconLabel, SocialSignInButton::logo(SocialProvider::google), 26);
        } else if (look.icon == "apple"_L1) {
            setIcon(m_accountTypeIconLabel, SocialSignInButton::logo(SocialProvider::apple), 26);
        } else {
            setIcon(m_accountTypeIconLabel, look.icon, look.color, 28);
        }
    }
    const bool guest = m_auth && m_auth->isAnonymous();
    m_linkNote->setVisible(guest);
    m_linkAccount->setVisible(guest);
    m_deleteRow->setEnabled(!m_isDeleting);
    m_deleteChevron->setVisible(!m_isDeleting);
    m_deleteSpinner->setVisible(m_isDeleting);
    m_topBar->backButton()->setEnabled(!m_isDeleting);
}

void AccountScreen::refreshProfile()
{
    const std::optional<QString> name = m_auth ? m_auth->displayName() : std::nullopt;
    const std::optional<QString> email = m_auth ? m_auth->email() : std::nullopt;
    const bool guest = m_auth && m_auth->isAnonymous();
    const bool hasName = name && !name->isEmpty();
    m_nameLabel->setText(hasName ? *name : u"No name set"_s);
    m_nameLabel->setFont(hasName ? accountFont(20, QFont::Bold) : accountFont(16));
    QPalette namePalette = m_nameLabel->palette();
    namePalette.setColor(QPalette::WindowText, hasName ? QColor(Qt::white) : QColor::fromRgba(kAccountGrey));
    m_nameLabel->setPalette(namePalette);
    m_editName->setVisible(!guest && m_auth && m_auth->user().has_value());
    m_nameShowRow->setVisible(!m_isEditingName);
    m_nameEditRow->setVisible(m_isEditingName);
    if (email && !email->isEmpty()) {
        m_emailLabel->setText(*email);
    } else {
        m_emailLabel->setText(guest ? u"Guest Account"_s : u"No email"_s);
    }
    refreshAvatar();
}

void AccountScreen::refreshAvatar()
{
    const std::optional<QString> photo = m_auth ? m_auth->photoURL() : std::nullopt;
    const QString address = isValidPhotoUrl(photo) ? *photo : QString();
    if (address != m_photoAddress) {
        m_photoAddress = address;
        m_photo = QImage();
        if (!address.isEmpty()) {
            (void)accountAction(loadPhoto(address), u"Loading the photo"_s);
        }
    }
    const QString initials =
        initialsFor(m_auth ? m_auth->displayName() : std::nullopt, m_auth ? m_auth->email() : std::nullopt);
    static_cast<AccountAvatarDisc*>(m_avatar)->setContent(initials, m_photo);
}

QCoro::Task<void> AccountScreen::loadPhoto(QString address)
{
    QPointer<AccountScreen> self(this);
    const std::optional<QImage> image = co_await m_images->load(QUrl(address, QUrl::StrictMode));
    if (!self || address != m_photoAddress || !image) {
        co_return;
    }
    m_photo = *image;
    refreshAvatar();
}

void AccountScreen::setEditingName(bool editing)
{
    m_isEditingName = editing;
    refreshProfile();
    if (editing) {
        m_nameField->lineEdit()->setFocus(Qt::OtherFocusReason);
        m_nameField->lineEdit()->selectAll();
    }
}

void AccountScreen::setDeleting(bool deleting)
{
    m_isDeleting = deleting;
    refresh();
}

// ---- Simple actions ----

QCoro::Task<void> AccountScreen::confirmName()
{
    if (!m_auth || !m_isEditingName) {
        co_return;
    }
    QPointer<AccountScreen> self(this);
    const bool updated = co_await m_auth->updateDisplayName(m_nameText.trimmed());
    if (!self || !updated || !isShown()) {
        co_return;
    }
    setEditingName(false);
    showMessage(u"Name updated successfully"_s);
}

QCoro::Task<void> AccountScreen::chooseFieldLevel(int index)
{
    static constexpr FieldLevel kLevels[] = {FieldLevel::highSchool, FieldLevel::college, FieldLevel::nfl};
    if (!m_settings || index < 0 || index > 2) {
        co_return;
    }
    co_await m_settings->setDefaultFieldLevel(kLevels[index]);
}

QCoro::Task<void> AccountScreen::toggleEndZone(bool enabled)
{
    if (m_settings) {
        co_await m_settings->setDefaultEndZoneEnabled(enabled);
    }
}

QCoro::Task<void> AccountScreen::chooseThemeMode(int index)
{
    static constexpr ThemeMode kModes[] = {ThemeMode::light, ThemeMode::dark, ThemeMode::system};
    if (!m_settings || index < 0 || index > 2) {
        co_return;
    }
    co_await m_settings->setThemeMode(kModes[index]);
}

QCoro::Task<void> AccountScreen::toggleShowLos(bool show)
{
    if (m_settings) {
        co_await m_settings->setShowLos(show);
    }
}

QCoro::Task<void> AccountScreen::toggleCloudSync(bool enabled)
{
    if (!m_plays) {
        co_return;
    }
    // The switch shows the store's state, which changes when the store notifies.
    m_cloudSync->setChecked(m_plays->cloudSyncEnabled());
    if (enabled) {
        const bool turnedOn = co_await m_plays->enableCloudSync();
        Q_UNUSED(turnedOn)
    } else {
        co_await m_plays->disableCloudSync();
    }
}

QCoro::Task<void> AccountScreen::openJoinTeam()
{
    if (!m_navigator) {
        co_return;
    }
    QPointer<AccountScreen> self(this);
    const QVariant result = co_await m_navigator->push(new JoinTeamScreen(std::nullopt, false));
    if (!self || !isShown() || !result.isValid() || result.isNull()) {
        co_return;
    }
    showMessage(u"Joined \u2014 open the Film Room from your playbook."_s);
}

QCoro::Task<void> AccountScreen::openRecentlyDeleted()
{
    if (m_navigator) {
        const QVariant ignored = co_await m_navigator->push(new RecentlyDeletedScreen());
        Q_UNUSED(ignored)
    }
}

QCoro::Task<void> AccountScreen::signOut()
{
    QPointer<AccountScreen> self(this);
    const bool confirmed = co_await AppDialog::ask(this, u"Sign Out"_s, u"Are you sure you want to sign out?"_s,
                                                   u"Sign Out"_s, true);
    if (!confirmed || !self || !isShown() || !m_auth) {
        co_return;
    }
    QPointer<Navigator> navigator = m_navigator;
    co_await m_auth->signOut();
    if (!self || !isShown() || !navigator) {
        co_return;
    }
    // Nobody waits for the sign-in screen's result.
    QCoro::Task<QVariant> login = navigator->pushNamedAndRemoveUntil(u"/login"_s, Navigator::removeAll());
    Q_UNUSED(login)
}
