/*
 * Asks the play designer's questions over its screen. Each prompt is a coroutine that builds a
 * dialog, menu or sheet, suspends until it closes, and turns what comes back into the typed answer
 * its caller awaits. Where a prompt finds the screen already gone, it gives the same answer as a
 * dismissal: false, cancel or nothing. The field settings differ, as their controls write to the
 * controller at once and the sheet is rebuilt from the controller's state, so closing it carries
 * no answer. The helpers at the top build the parts that the two bottom sheets share and the body
 * of the field settings.
 */
#include "play_designer_screen_prompts.h"

#include <app/controllers/designer/play_designer_controller.h>
#include <app/controllers/designer/save_play_controller.h>
#include <app/models/designer_rules.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/designer/save_play_dialog.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/segmented_control.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDefenseListMaxHeight = 300;
// Travels through the same string answer as the defense ids in chooseDefenseStamp(), so it must
// never equal the id of a defense.
const QString kClearDefenseAnswer = u"__clear__"_s;

// The colour is fixed when the label is made and does not follow a later theme change by itself. A
// caller that wants the new colour has to build the label again.
QLabel* designerSheetText(const QString& text, int pixelSize, bool bold, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Both bottom sheets go through here, so that their panels keep the same corners.
BottomSheet* designerSheet(QWidget* content)
{
    auto* sheet = new BottomSheet(content);
    sheet->setPanelRadii(20, 20, 0, 0);
    return sheet;
}

// The field settings of the open play: its level and whether it shows the end zone.
QWidget* fieldSettingsBody(PlayDesignerController* controller, QWidget* context)
{
    auto* body = new QWidget();
    // With no controller or no open play the body is an empty widget rather than null, so the
    // caller can put it into the view either way.
    if (controller == nullptr || !controller->currentPlay()) {
        return body;
    }
    const AppTheme& theme = AppTheme::of(context);
    const Play& play = *controller->currentPlay();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(8);
    column->addWidget(designerSheetText(u"Field Settings"_s, 17, true, theme.colors.onSurface, body));
    column->addSpacing(8);
    column->addWidget(designerSheetText(u"Field level"_s, 12, false, theme.colors.onSurfaceVariant, body));
    auto* levels = new SegmentedControl(body);
    levels->setObjectName(u"fieldLevelControl"_s);
    levels->setSegments({u"HS"_s, u"College"_s, u"NFL"_s});
    // Must list the levels in the same order as the segments above, because positions are
    // translated both ways through it. A play at FieldLevel::nfl has index 2 and selects the third
    // segment; choosing the second segment sets order.at(1), college.
    const QList<FieldLevel> order = {FieldLevel::highSchool, FieldLevel::college, FieldLevel::nfl};
    // Set before the signal is connected, so that showing the present level does not write it back
    // to the controller.
    levels->setCurrentIndex(static_cast<int>(order.indexOf(play.fieldLevel)));
    // The handlers hold a guarded pointer because the body does not own the controller and may
    // outlive it; a change made after that is ignored.
    QPointer<PlayDesignerController> guarded(controller);
    QObject::connect(levels, &SegmentedControl::currentIndexChanged, body, [guarded, order](int index) {
        if (guarded && index >= 0 && index < order.size()) {
            guarded->setFieldLevel(order.at(index));
        }
    });
    column->addWidget(levels);
    column->addSpacing(8);
    auto* row = new QHBoxLayout();
    row->addWidget(designerSheetText(u"Show end zone"_s, 14, false, theme.colors.onSurface, body), 1);
    auto* endZone = new AppSwitch(body);
    endZone->setObjectName(u"endZoneSwitch"_s);
    endZone->setChecked(play.endZoneEnabled);
    // clicked() comes only from the user's action, not from setChecked(), so showing a value
    // cannot set off another change.
    QObject::connect(endZone, &QAbstractButton::clicked, body, [guarded](bool checked) {
        if (guarded) {
            guarded->setEndZoneEnabled(checked);
        }
    });
    row->addWidget(endZone);
    column->addLayout(row);
    return body;
}

} // namespace

// Owns neither object. Both are kept as QPointer, which turns null when the object is destroyed,
// so a prompt asked for later can notice that its screen or controller has gone.
PlayDesignerScreenPrompts::PlayDesignerScreenPrompts(QWidget* screen, PlayDesignerController* controller)
    : m_screen(screen), m_controller(controller)
{
}

QCoro::Task<bool> PlayDesignerScreenPrompts::confirm(ConfirmPrompt prompt)
{
    // Without a screen nobody can agree, so the answer is no and the caller does not go ahead.
    if (!m_screen) {
        co_return false;
    }
    co_return co_await AppDialog::ask(m_screen, std::move(prompt));
}

QCoro::Task<QAction*> PlayDesignerScreenPrompts::chooseCommand(CommandMenuPrompt prompt)
{
    // The formation menu opens under its button; a play's menu opens at the pointer.
    const bool formationMenu = prompt.kind == QLatin1StringView(kFormationMenu);
    // The anchor is looked up by object name among all descendants of the screen, so the button's
    // object name must match the prompt's anchorId. It is null when no such widget exists.
    QPointer<QWidget> anchor = m_screen && formationMenu ? m_screen->findChild<QWidget*>(prompt.anchorId) : nullptr;
    std::function<void(PopupMenu*)> style;
    // Only a play's context menu gets the surface colour and the compact look. For other kinds the
    // function stays empty, and chooseFromMenu() is passed no styling.
    if (prompt.kind == QLatin1StringView(kPlayContextMenu)) {
        style = [screen = m_screen](PopupMenu* menu) {
            menu->setPanelColor(AppTheme::of(screen).colors.surface);
            menu->setLook(PopupMenu::Look::compact());
        };
    }
    // The prompt is moved away here, so its kind and anchorId have to be read before this line.
    co_return co_await chooseFromMenu(m_screen, std::move(prompt), anchor, std::move(style));
}

// Copies the screen pointer into the coroutine before suspending, so nothing after the wait reads
// a member of this object. The texts "save" and "discard" link the buttons to the comparisons at
// the end and must stay the same in both places.
QCoro::Task<UnsavedChangesAnswer> PlayDesignerScreenPrompts::askUnsavedChanges()
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return UnsavedChangesAnswer::cancel;
    }
    auto* dialog = new AppDialog(u"Unsaved Changes"_s, u"You have unsaved changes. What would you like to do?"_s);
    dialog->setObjectName(u"unsavedChangesDialog"_s);
    dialog->setActionText(u"Save"_s);
    dialog->setResultProvider([] { return QVariant(u"save"_s); });
    dialog->addExtraAction(u"Discard"_s, u"discard"_s, true);
    const QVariant answer = co_await dialog->open(screen);
    // A dismissed dialog gives an invalid value, whose string is empty. It matches neither word
    // and ends as cancel, so closing the dialog never discards changes.
    const QString choice = answer.toString();
    if (choice == u"save"_s) {
        co_return UnsavedChangesAnswer::save;
    }
    co_return choice == u"discard"_s ? UnsavedChangesAnswer::discard : UnsavedChangesAnswer::cancel;
}

// Nothing means the dialog was dismissed, while an accepted empty field comes back as an empty
// string. The text is not trimmed or checked here, so the caller has to decide whether a name such
// as "" or "  " will do.
QCoro::Task<std::optional<QString>> PlayDesignerScreenPrompts::askPlayName(QString currentName)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return std::nullopt;
    }
    auto* dialog = new AppDialog(u"Play Name"_s);
    dialog->setObjectName(u"renameDialog"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"playNameField"_s);
    field->setHint(u"Enter play name"_s);
    // The text goes in before the selection is made, because setting it afterwards would drop the
    // selection.
    field->setText(currentName);
    // The current name is selected, so that typing replaces it.
    field->lineEdit()->selectAll();
    dialog->setContent(field);
    dialog->setActionText(u"Save"_s);
    QPointer<AppTextField> fieldRef(field);
    // Reads the field when the answer is needed, not now, so it returns what the user typed. The
    // guarded pointer covers a field that has already been destroyed.
    dialog->setResultProvider([fieldRef] { return QVariant(fieldRef ? fieldRef->text() : QString()); });
    const QVariant answer = co_await dialog->open(screen);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

// The dialog receives the save controller by reference, so the caller should keep that controller
// alive until this task ends. No answer is returned, and a null controller ends the task without a
// dialog.
QCoro::Task<void> PlayDesignerScreenPrompts::showSaveDialog(SavePlayController* save)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen || save == nullptr) {
        co_return;
    }
    auto* dialog = new SavePlayDialog(*save);
    co_await dialog->open(screen);
}

QCoro::Task<void> PlayDesignerScreenPrompts::showFieldSettings()
{
    QPointer<QWidget> screen = m_screen;
    QPointer<PlayDesignerController> controller = m_controller;
    if (!screen || !controller) {
        co_return;
    }
    // Stays in place for the life of the sheet while its body is replaced. The sheet therefore
    // need not be opened again to show new values.
    auto* content = new RebuildingView();
    content->setObjectName(u"fieldSettingsSheet"_s);
    content->setContent(fieldSettingsBody(controller, content));
    // The sheet shows the new values after every change made in it, and closes only when dismissed.
    QObject::connect(controller, &PlayDesignerController::editingChanged, content,
                     [content, controller] { content->setContent(fieldSettingsBody(controller, content)); });
    BottomSheet* sheet = designerSheet(content);
    sheet->setObjectName(u"fieldSettingsBottomSheet"_s);
    co_await sheet->open(screen);
}

// Builds the list first and the sheet last, because the sheet's height comes from the finished
// content. A clicked row closes the sheet with its string, which is then sorted into three
// outcomes: nothing when dismissed, clear, or the id of a defense.
QCoro::Task<std::optional<DefenseStampChoice>> PlayDesignerScreenPrompts::chooseDefenseStamp(DefenseStampPrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return std::nullopt;
    }
    const AppTheme& theme = AppTheme::of(screen);
    auto* content = new QWidget();
    content->setObjectName(u"defenseStampSheet"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto* title = designerSheetText(u"Stamp Defense"_s, 18, true, theme.colors.onSurface, content);
    title->setContentsMargins(16, 0, 16, 8);
    column->addWidget(title);
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, theme.colors.outlineVariant);
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    // Each row answers its id once the sheet exists.
    QList<std::pair<QAbstractButton*, QString>> answers;
    // Clearing is offered only when there are defenders to remove. It does not depend on the list,
    // so it can stand above the text for no saved defenses too.
    if (prompt.hasDefenders) {
        auto* clear = new AppButton(u"Clear Defense"_s, AppButton::Variant::text, content);
        clear->setObjectName(u"clearDefense"_s);
        clear->setIconName(u"clear"_s);
        clear->setDestructive(true);
        clear->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        clear->setCornerRadius(0);
        column->addWidget(clear);
        answers.append({clear, kClearDefenseAnswer});
    }
    if (!prompt.defenses.isEmpty()) {
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Play& defense : std::as_const(prompt.defenses)) {
            // stampedId may be unset, in which case no row is marked.
            const bool isStamped = prompt.stampedId && *prompt.stampedId == defense.id;
            auto* row = new AppButton(DesignerRules::defenseEntryName(defense), AppButton::Variant::text, list);
            row->setObjectName(u"defense_"_s + defense.id);
            row->setLeadingIcon(MaterialIcons::icon(u"shield"_s, isStamped ? theme.colors.primary : theme.colors.onSurfaceVariant, 20), 20);
            row->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            row->setCornerRadius(0);
            row->setCustomColors(Qt::transparent, theme.colors.onSurface);
            row->setMinimumHeight(48);
            if (isStamped) {
                auto* check = new QLabel(row);
                check->setObjectName(u"stampedCheck"_s);
                // The device pixel ratio is passed so that the mark is drawn at the screen's real
                // resolution and stays sharp on scaled displays.
                check->setPixmap(MaterialIcons::pixmap(u"check_circle"_s, theme.roles.stampedMark, 20,
                                                       screen->devicePixelRatioF()));
                // A layout inside the button itself; the stretch pushes the mark to the right
                // edge, away from the left-aligned icon and name.
                auto* checkRow = new QHBoxLayout(row);
                checkRow->setContentsMargins(0, 0, 16, 0);
                checkRow->addStretch(1);
                checkRow->addWidget(check);
            }
            rows->addWidget(row);
            answers.append({row, defense.id});
        }
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName(u"defenseList"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // Measured after all rows are in. A short list takes just its own height and a long one
        // scrolls: with rows 48 high, six need 288 and fit, while seven need 336 and are held at
        // 300.
        scroll->setFixedHeight(std::min(kDefenseListMaxHeight, list->sizeHint().height()));
        column->addWidget(scroll);
    } else {
        auto* empty = designerSheetText(u"No defenses saved yet.\nCreate one from the Defenses section."_s, 14, false,
                                        theme.colors.onSurfaceVariant, content);
        empty->setObjectName(u"noDefensesText"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 24, 24, 24);
        column->addWidget(empty);
    }
    // The sheet fits its content; the content asks for its whole height, margins included.
    content->ensurePolished();
    // This is a number taken once, so anything added to the content must come before it or the
    // minimum would be too small.
    content->setMinimumHeight(content->sizeHint().height());
    BottomSheet* sheet = designerSheet(content);
    sheet->setObjectName(u"defenseStampBottomSheet"_s);
    for (const auto& [button, id] : std::as_const(answers)) {
        const QString answer = id;
        // The sheet is the context object as well as the target, so the connection ends when the
        // sheet is destroyed.
        QObject::connect(button, &QAbstractButton::clicked, sheet, [sheet, answer] { sheet->finish(answer); });
    }
    const QVariant chosen = co_await sheet->open(screen);
    if (!chosen.isValid()) {
        co_return std::nullopt;
    }
    // The clear marker has to be tested before the string is taken as an id; otherwise "Clear
    // Defense" would be answered as a defense with that id.
    if (chosen.toString() == kClearDefenseAnswer) {
        co_return DefenseStampChoice{.clear = true};
    }
    co_return DefenseStampChoice{.defenseId = chosen.toString()};
}
