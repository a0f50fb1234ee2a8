/*
 * Builds the designer's toolbars and sidebar menu from small shared builders. Each public method
 * makes a widget without a parent, fills it with controls bound to the controller's commands by
 * name, and returns it for the caller to place. The game mode and app mode options are read while
 * building, so a bar does not follow a later change of them. No connection here captures the
 * DesignerBars object, so finished widgets do not need it; the controller is captured by address
 * and must outlive the name buttons.
 */
#include "designer_bars.h"

#include <app/controllers/command.h>
#include <app/controllers/designer/play_designer_controller.h>
#include <app/models/designer_rules.h>
#include <app/providers/auth_provider.h>
#include <app/theme/app_theme.h>
#include <app/theme/theme_follower.h>
#include <app/widgets/app_avatar.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/designer/designer_text_button.h>

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLandscapeTackleNameWidth = 180;

// Runs a command when the watched widget (the account avatar, which is no button) is released on.
class DesignerAvatarClicks : public QObject {
public:
    // The avatar is this object's parent, so the filter is deleted with it and nobody has to keep
    // a pointer to it.
    DesignerAvatarClicks(QWidget* avatar, QAction* command) : QObject(avatar), m_command(command)
    {
        avatar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The command is held weakly and checked at each release, so a deleted or disabled command
        // is not run. The event then goes to the base filter, which returns false, so the avatar
        // still receives it.
        if (event->type() == QEvent::MouseButtonRelease && m_command && m_command->isEnabled()) {
            m_command->trigger();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAction> m_command;
};

QWidget* designerBarDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    // A plain child QWidget paints no background of its own. With this it fills itself with the
    // palette's Window colour, which the follower sets for the theme; without it the line would
    // not show.
    line->setAutoFillBackground(true);
    ThemeFollower::follow(line, [line](const AppTheme& theme) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, theme.colors.outlineVariant);
        line->setPalette(palette);
    });
    line->setFixedHeight(1);
    return line;
}

// Creating the layout on the bar installs it there, so widgets added to the row become the bar's
// children. A spacing of -1, as showNameBar and formationBar pass, leaves the gap between controls
// to the style.
QHBoxLayout* designerBarRow(QWidget* bar, const QMargins& margins, int spacing)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    return row;
}

} // namespace

// The controller and the theme are kept as references, so both must be alive while bars are being
// built. The auth provider and the tutorial keys are weak pointers and may be null or go away
// earlier.
DesignerBars::DesignerBars(PlayDesignerController& controller, QPointer<AuthProvider> auth, TutorialKeys* keys,
                           const AppTheme& theme)
    : m_controller(controller), m_auth(std::move(auth)), m_keys(keys), m_theme(theme)
{
}

// Returns the view it was given, so that a builder's result can be wrapped in place inside an
// addWidget call. Without tutorial keys the view passes through unmarked.
QWidget* DesignerBars::keyed(TutorialKeys::Anchor anchor, QWidget* view) const
{
    if (m_keys) {
        m_keys->attach(anchor, view);
    }
    return view;
}

// ---- Controls ----

QWidget* DesignerBars::commandButton(const QString& commandName, ButtonSize size, QWidget* parent, bool withTooltip)
{
    QAction* command = m_controller.command(commandName);
    auto* button = new AppIconButton(commandIconName(command), QString(), parent);
    // The object name is derived from the command: "save" gives "saveButton". Renaming a command
    // therefore renames its control too.
    button->setObjectName(commandName + u"Button"_s);
    if (size == ButtonSize::compact) {
        button->setIconSize(18);
        button->setButtonSize(36);
    }
    if (withTooltip) {
        bindCommand(button, command);
    } else {
        bindCommandClicks(button, command);
    }
    // The error colour is set through the follower and not just once, so that after a change of
    // theme the icon takes the new theme's error colour.
    if (isDestructiveCommand(command)) {
        ThemeFollower::follow(button, [button](const AppTheme& theme) { button->setIconColor(theme.colors.error); });
    }
    return button;
}

QWidget* DesignerBars::backButton(ButtonSize size, bool withTooltip, QWidget* parent)
{
    return commandButton(u"back"_s, size, parent, withTooltip);
}

QWidget* DesignerBars::saveOrClear(ButtonSize size, QWidget* parent)
{
    // In game mode Clear Routes takes this place and gets no tutorial anchor; the anchor belongs
    // to Save.
    if (m_controller.options().gameMode) {
        return commandButton(u"clearRoutes"_s, size, parent);
    }
    return keyed(TutorialKeys::Anchor::save, commandButton(u"save"_s, size, parent));
}

void DesignerBars::addTackleActions(QBoxLayout* row, ButtonSize size, QWidget* parent)
{
    // Game mode gives the row three buttons: defense, settings and fieldSettings. Otherwise save
    // and newPlay come first, which makes five. Inside this branch saveOrClear can only give Save.
    if (!m_controller.options().gameMode) {
        row->addWidget(saveOrClear(size, parent));
        row->addWidget(commandButton(u"newPlay"_s, size, parent));
    }
    for (const QString& name : {u"defense"_s, u"settings"_s, u"fieldSettings"_s}) {
        row->addWidget(commandButton(name, size, parent));
    }
}

QWidget* DesignerBars::nameButton(NameLook look, QWidget* parent)
{
    const AppTheme& theme = AppTheme::of(parent);
    auto* button = new DesignerTextButton(QString(), parent);
    button->setObjectName(u"playName"_s);
    // Each look works on a copy of the theme's font: portrait swaps in titleLarge, while landscape
    // and wide keep the family of titleMedium and set their own pixel size, 13 or 14, and weight.
    QFont font = theme.text.titleMedium;
    switch (look) {
    case NameLook::portrait:
        font = theme.text.titleLarge;
        button->setTrailingIcon(u"edit"_s, 16);
        break;
    case NameLook::landscape:
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        break;
    case NameLook::wide:
        font.setPixelSize(14);
        font.setWeight(QFont::Normal);
        ThemeFollower::follow(button, [button](const AppTheme& t) { button->setBoxColor(t.colors.outlineVariant); });
        break;
    }
    button->setTextFont(font);
    // The button takes up spare width but keeps its height. landscapeTopBar fixes the width
    // afterwards for tackle designers.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bindCommandClicks(button, m_controller.command(u"rename"_s), CommandVisibility::ignore);
    PlayDesignerController* controller = &m_controller;
    // The controller reports every editing change (a drag's every step); the name is set when it
    // differs.
    const auto show = [button, controller, look](bool always) {
        const bool portrait = look == NameLook::portrait;
        const QString text = portrait ? controller->portraitTitle() : controller->barName();
        // A theme change passes true, because the text is then usually the same while the
        // placeholder's colour may differ; without the flag the old theme's colour would stay.
        if (!always && text == button->text()) {
            return;
        }
        button->setText(text);
        button->setAccessibleName(text);
        // The muted colour is for the landscape and wide looks; portrait shows portraitTitle and
        // does not use it.
        const bool placeholder = !portrait && controller->showsNamePlaceholder();
        button->setTextColor(placeholder ? AppTheme::of(button).colors.onSurfaceVariant : QColor());
    };
    // The placeholder's colour comes from the theme: shown again when the theme changes.
    ThemeFollower::follow(button, [show](const AppTheme&) { show(true); });
    // The button is the connection's context, so the connection ends with the button and the
    // lambda cannot run on a deleted widget.
    QObject::connect(controller, &PlayDesignerController::stateChanged, button, [show] { show(false); });
    return button;
}

QWidget* DesignerBars::showNameSwitch(const QString& caption, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = designerBarRow(box, QMargins(), 6);
    auto* label = new QLabel(caption, box);
    label->setFont(m_theme.text.bodySmall);
    row->addWidget(label);
    auto* toggle = new AppSwitch(box);
    toggle->setObjectName(u"showNameSwitch"_s);
    bindCommand(toggle, m_controller.command(u"showName"_s));
    row->addWidget(toggle);
    return box;
}

QWidget* DesignerBars::formationDropdown(QWidget* parent)
{
    const AppTheme& theme = m_theme;
    auto* button = new DesignerTextButton(QString(), parent);
    button->setObjectName(u"formationMenu"_s);
    QFont font = theme.text.bodySmall;
    font.setPixelSize(12);
    button->setTextFont(font);
    ThemeFollower::follow(button, [button](const AppTheme& t) { button->setTextColor(t.colors.onSurfaceVariant); });
    button->setTrailingIcon(u"arrow_drop_down"_s, 18);
    bindCommand(button, m_controller.command(u"formationMenu"_s));
    return button;
}

QWidget* DesignerBars::avatar(QWidget* parent)
{
    auto* avatar = new AppAvatar(QString(), 28, parent);
    avatar->setObjectName(u"accountAvatar"_s);
    avatar->setCursor(Qt::PointingHandCursor);
    // The lambda gets its own copy of the weak pointer, so it does not reach back into
    // DesignerBars. With no provider, the initial is worked out from neither a name nor an email.
    QPointer<AuthProvider> auth = m_auth;
    const auto show = [avatar, auth] {
        avatar->setName(auth ? DesignerRules::avatarInitial(auth->displayName(), auth->email())
                             : DesignerRules::avatarInitial(std::nullopt, std::nullopt));
    };
    // Called once by hand, since the signal connected below only brings later changes.
    show();
    if (auth) {
        QObject::connect(auth, &AuthProvider::changed, avatar, show);
    }
    // A release on the avatar runs the command that the Settings buttons run.
    new DesignerAvatarClicks(avatar, m_controller.command(u"settings"_s));
    return avatar;
}

QWidget* DesignerBars::menuEntry(const QString& commandName, const QString& iconName, const QString& text)
{
    // Made without a parent; sidebarMenu's column gives it one when the entry is added.
    auto* item = new AppButton(text, AppButton::Variant::text);
    // The object name is made from the caption, spaces included, so changing a caption also
    // changes the name by which the entry is found.
    item->setObjectName(u"menu_"_s + text);
    item->setIconName(iconName);
    item->setIconSpacing(iconName == u"arrow_back"_s ? 6 : 8);
    item->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setCornerRadius(0);
    QFont font = m_theme.text.labelMedium;
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    item->setFont(font);
    ThemeFollower::follow(item, [item](const AppTheme& theme) { item->setCustomColors(Qt::transparent, theme.colors.onSurface); });
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The entry keeps its look while its command is disabled (Save while a save runs) and then does
    // nothing.
    bindCommandClicks(item, m_controller.command(commandName));
    return item;
}

// ---- Bars ----

QWidget* DesignerBars::portraitAppBar()
{
    auto* bar = new QWidget();
    bar->setMinimumHeight(56);
    QHBoxLayout* row = designerBarRow(bar, QMargins(4, 4, 0, 4), 2);
    row->addWidget(backButton(ButtonSize::regular, false, bar));
    // Only the name has a stretch factor, so it gets the width that the other controls leave.
    row->addWidget(nameButton(NameLook::portrait, bar), 1);
    row->addWidget(saveOrClear(ButtonSize::regular, bar));
    row->addWidget(commandButton(u"deleteSelection"_s, ButtonSize::regular, bar));
    row->addWidget(avatar(bar));
    row->addSpacing(8);
    return bar;
}

QWidget* DesignerBars::showNameBar()
{
    auto* bar = new QWidget();
    QHBoxLayout* row = designerBarRow(bar, QMargins(12, 0, 8, 0), -1);
    row->addWidget(showNameSwitch(u"Show name on play"_s, bar));
    row->addStretch(1);
    row->addWidget(formationDropdown(bar));
    return bar;
}

QWidget* DesignerBars::landscapeTopBar()
{
    auto* bar = new QWidget();
    QHBoxLayout* row = designerBarRow(bar, QMargins(4, 2, 4, 2), 2);
    row->addWidget(backButton(ButtonSize::compact, false, bar));
    // Modes other than tackle are finished and returned inside this branch, with the name
    // stretching to fill the bar; the code after it is for tackle alone.
    if (m_controller.options().mode != AppMode::tackle) {
        row->addWidget(nameButton(NameLook::landscape, bar), 1);
        row->addWidget(showNameSwitch(u"Show"_s, bar));
        row->addWidget(saveOrClear(ButtonSize::compact, bar));
        row->addWidget(commandButton(u"deleteSelection"_s, ButtonSize::compact, bar));
        row->addWidget(commandButton(u"flip"_s, ButtonSize::compact, bar));
        return bar;
    }
    addTackleActions(row, ButtonSize::compact, bar);
    QWidget* name = nameButton(NameLook::landscape, bar);
    // Overrides the Expanding width policy from nameButton. The stretch at the end of the row then
    // takes the spare width, so Flip stays right beside the name.
    name->setFixedWidth(kLandscapeTackleNameWidth);
    row->addWidget(name);
    row->addWidget(commandButton(u"flip"_s, ButtonSize::compact, bar));
    row->addStretch(1);
    return bar;
}

QWidget* DesignerBars::formationBar()
{
    auto* bar = new QWidget();
    QHBoxLayout* row = designerBarRow(bar, QMargins(8, 0, 8, 0), -1);
    row->addWidget(formationDropdown(bar));
    row->addStretch(1);
    return bar;
}

QWidget* DesignerBars::wideTopBar()
{
    auto* bar = new QWidget();
    bar->setMinimumHeight(52);
    QHBoxLayout* row = designerBarRow(bar, QMargins(8, 6, 8, 6), 2);
    // In other modes this bar has no Back, Save or New Play; sidebarMenu has entries for them.
    if (m_controller.options().mode == AppMode::tackle) {
        row->addWidget(backButton(ButtonSize::regular, true, bar));
        addTackleActions(row, ButtonSize::regular, bar);
        row->addSpacing(8);
    }
    row->addWidget(nameButton(NameLook::wide, bar), 1);
    row->addSpacing(12);
    row->addWidget(showNameSwitch(u"Show"_s, bar));
    row->addWidget(commandButton(u"flip"_s, ButtonSize::regular, bar));
    // The menu keeps its 12-pixel gap to Flip; both leave together.
    auto* formation = new QWidget(bar);
    QHBoxLayout* formationRow = designerBarRow(formation, QMargins(12, 0, 0, 0), 0);
    formationRow->addWidget(formationDropdown(formation));
    // The dropdown's own binding acts on the dropdown and not on this wrapper, so the wrapper is
    // bound to the command's visibility as well; otherwise its left margin would stay behind as an
    // empty gap.
    bindCommandVisibility(formation, m_controller.command(u"formationMenu"_s));
    row->addWidget(formation);
    return bar;
}

QWidget* DesignerBars::sidebarMenu()
{
    auto* menu = new QWidget();
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(0);
    column->addWidget(menuEntry(u"back"_s, u"arrow_back"_s, u"BACK"_s));
    column->addWidget(designerBarDivider(menu));
    // SAVE carries the tutorial anchor that saveOrClear gives to the Save button, so the tutorial
    // can point at it in this layout too; CLEAR has none.
    if (!m_controller.options().gameMode) {
        column->addWidget(keyed(TutorialKeys::Anchor::save, menuEntry(u"save"_s, u"save"_s, u"SAVE"_s)));
    } else {
        column->addWidget(menuEntry(u"clearRoutes"_s, u"layers_clear"_s, u"CLEAR"_s));
    }
    column->addWidget(menuEntry(u"newPlay"_s, u"add"_s, u"NEW PLAY"_s));
    column->addWidget(menuEntry(u"defense"_s, u"shield"_s, u"DEFENSE"_s));
    column->addWidget(menuEntry(u"settings"_s, u"settings"_s, u"SETTINGS"_s));
    return menu;
}
