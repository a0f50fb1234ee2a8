// The menus, sheets and dialogs that the designer screen opens from its bars, and its sidebar's
// play list actions.

#include "play_designer_screen.h"

#include <app/providers/play_provider.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/designer/designer_text_button.h>
#include <app/widgets/designer/save_play_dialog.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/transient_message_host.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A fixed colour rather than a theme role, so the tick looks the same in each theme. The leading
// FF is the alpha, which QColor::fromRgba() keeps.
constexpr QRgb kStampedCheckRed = 0xFFE53935;
// An upper limit in pixels; a shorter list is given just its own height.
constexpr int kDefenseListMaxHeight = 300;
// Shares the menu's identifiers with the formations, so no formation may use it as its id:
// choosing that entry would apply the blank formation instead.
const QString kBlankEntryId = u"__blank__"_s;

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

BottomSheet* designerSheet(QWidget* content)
{
    auto* sheet = new BottomSheet(content);
    sheet->setPanelRadii(20, 20, 0, 0);
    return sheet;
}

} // namespace

// Needs m_plays to be set, as does defenseChoices(). The tackle and the other lists are kept apart
// in the provider, and m_isTackle picks the one for this screen.
QList<Play> PlayDesignerScreen::formationChoices() const
{
    return m_isTackle ? m_plays->tackleFormations() : m_plays->formations();
}

QList<Play> PlayDesignerScreen::defenseChoices() const
{
    return m_isTackle ? m_plays->tackleDefenses() : m_plays->defenses();
}

// ---- Formation menu ----

QWidget* PlayDesignerScreen::_buildFormationDropdown(const QColor& textColor)
{
    const AppTheme& theme = AppTheme::of(this);
    auto* button = new DesignerTextButton(DesignerRules::formationLabel(m_plays->currentPlay(), formationChoices()));
    button->setObjectName(u"formationMenu"_s);
    QFont font = theme.text.bodySmall;
    font.setPixelSize(12);
    button->setTextFont(font);
    // An invalid colour means that the caller has no wish of its own, and the theme's muted colour
    // is used.
    button->setTextColor(textColor.isValid() ? textColor : theme.colors.onSurfaceVariant);
    button->setTrailingIcon(u"arrow_drop_down"_s, 18);
    // Held weakly, because the click handler passes it to a coroutine that may still be running
    // when the button is gone.
    QPointer<QWidget> anchor(button);
    connect(button, &QAbstractButton::clicked, this, [this, anchor] {
        // The coroutine starts at the call and keeps itself alive while it is suspended, so
        // dropping the task object does not cancel the menu.
        QCoro::Task<void> menu = _showFormationMenu(anchor);
        Q_UNUSED(menu)
    });
    return button;
}

// Asks for a formation, then, if the play has routes, for leave to erase them, and only after that
// changes the play. The conditions are tested again after each co_await, because the screen, the
// provider or the current play can go away while a menu or dialog is open.
QCoro::Task<void> PlayDesignerScreen::_showFormationMenu(QPointer<QWidget> anchor)
{
    QPointer<PlayDesignerScreen> self(this);
    // The menu entries and the lookup of the chosen id use this same copy, so a change in the
    // provider's list while the menu is open cannot make the two disagree.
    const QList<Play> formations = formationChoices();
    auto* menu = new PopupMenu();
    menu->setObjectName(u"formationMenuPopup"_s);
    menu->addItem(kBlankEntryId, u"Blank"_s);
    for (const Play& formation : formations) {
        menu->addItem(formation.id, DesignerRules::formationEntryName(formation));
    }
    if (anchor) {
        menu->setAnchor(anchor);
    }
    const QVariant chosen = co_await menu->open(this);
    // self has to be tested first: m_plays is a member, and reading it after the screen is
    // destroyed would touch freed memory.
    if (!self || !chosen.isValid() || m_plays == nullptr || !m_plays->currentPlay()) {
        co_return;
    }
    // A play without routes has nothing to lose and skips the question. A refusal returns before
    // anything is changed, so routes and formation both stay.
    if (!m_plays->currentPlay()->routes.isEmpty()) {
        const bool replace = co_await _confirmRouteWipe();
        if (!replace || !self || m_plays == nullptr || !m_plays->currentPlay()) {
            co_return;
        }
        m_plays->clearRoutes();
    }
    const QString id = chosen.toString();
    if (id == kBlankEntryId) {
        // The blank entry is passed on as no formation at all.
        m_plays->applyFormation(std::nullopt);
        co_return;
    }
    const auto found = std::find_if(formations.cbegin(), formations.cend(), [&](const Play& f) { return f.id == id; });
    if (found != formations.cend()) {
        m_plays->applyFormation(*found);
    }
}

// Gives true only for an explicit confirmation; dismissing the dialog yields an invalid answer and
// counts as no. It uses no member after the await and so needs no guard, but the caller must check
// that the screen still exists.
QCoro::Task<bool> PlayDesignerScreen::_confirmRouteWipe()
{
    auto* dialog = new AppDialog(
        u"Replace formation?"_s,
        u"Switching formations will erase the routes you've drawn on this play. This can't be undone."_s);
    dialog->setObjectName(u"routeWipeDialog"_s);
    dialog->setActionText(u"Replace"_s);
    dialog->setDestructive(true);
    const QVariant answer = co_await dialog->open(this);
    co_return answer.isValid() && answer.toBool();
}

// ---- Rename and save ----

QCoro::Task<void> PlayDesignerScreen::_showRenameDialog()
{
    QPointer<PlayDesignerScreen> self(this);
    // Refers to the provider's own value, so it is read only before the await, while the dialog is
    // being filled.
    const std::optional<Play>& play = m_plays->currentPlay();
    auto* dialog = new AppDialog(u"Play Name"_s);
    dialog->setObjectName(u"renameDialog"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"playNameField"_s);
    field->setHint(u"Enter play name"_s);
    field->setText(play ? play->name : QString());
    dialog->setContent(field);
    dialog->setActionText(u"Save"_s);
    QPointer<AppTextField> fieldRef(field);
    dialog->setResultProvider([fieldRef] { return QVariant(fieldRef ? fieldRef->text() : QString()); });
    const QVariant answer = co_await dialog->open(this);
    if (!self || !answer.isValid() || m_plays == nullptr) {
        co_return;
    }
    // Exactly as typed: not trimmed, and an empty name is a name.
    m_plays->setPlayName(answer.toString());
}

void PlayDesignerScreen::_showSaveDialog()
{
    if (m_plays == nullptr) {
        return;
    }
    const std::optional<Play>& play = m_plays->currentPlay();
    // Without a current play the formation flag is false. The defense flag depends on the editor
    // mode alone, so for any other type of play outside defense mode both are false.
    auto* dialog = new SavePlayDialog(*m_plays, play && play->type == PlayType::formation,
                                      m_plays->editorMode() == EditorMode::defense, m_isTackle);
    // Storing the play is the dialog's own work; the designer does not wait for it.
    QCoro::Task<QVariant> shown = dialog->open(this);
    Q_UNUSED(shown)
}

// ---- Field settings ----

QCoro::Task<void> PlayDesignerScreen::_showFieldSettingsSheet()
{
    QPointer<PlayDesignerScreen> self(this);
    // Weak, because the builder and the handlers below live as long as the sheet's content, during
    // which the provider may go away.
    QPointer<PlayProvider> plays = m_plays;
    auto* content = new RebuildingView();
    content->setObjectName(u"fieldSettingsSheet"_s);
    // Makes a whole new body from the play's present values on each call, so no control has to be
    // updated by hand. If the provider or the play is gone, the body is empty and the open sheet
    // goes blank.
    const auto build = [plays, content]() -> QWidget* {
        auto* body = new QWidget();
        if (plays == nullptr || !plays->currentPlay()) {
            return body;
        }
        const AppTheme& theme = AppTheme::of(content);
        const Play& play = *plays->currentPlay();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(20, 0, 20, 24);
        column->setSpacing(8);
        column->addWidget(designerSheetText(u"Field Settings"_s, 17, true, theme.colors.onSurface, body));
        column->addSpacing(8);
        column->addWidget(designerSheetText(u"Field level"_s, 12, false, theme.colors.onSurfaceVariant, body));
        auto* levels = new SegmentedControl(body);
        levels->setObjectName(u"fieldLevelControl"_s);
        levels->setSegments({u"HS"_s, u"College"_s, u"NFL"_s});
        // Must keep the order of the segment labels above, because the index is all that links
        // them: index 1 is "College" and stands for FieldLevel::college.
        const QList<FieldLevel> order = {FieldLevel::highSchool, FieldLevel::college, FieldLevel::nfl};
        // Set before the signal is connected, so that merely showing the current level is not
        // taken for a change and written back to the play.
        levels->setCurrentIndex(static_cast<int>(order.indexOf(play.fieldLevel)));
        QObject::connect(levels, &SegmentedControl::currentIndexChanged, body, [plays, order](int index) {
            // Keeps out an index without a level, such as -1 for no selection.
            if (plays && index >= 0 && index < order.size()) {
                plays->changeFieldLevel(order.at(index));
            }
        });
        column->addWidget(levels);
        column->addSpacing(8);
        auto* row = new QHBoxLayout();
        row->addWidget(designerSheetText(u"Show end zone"_s, 14, false, theme.colors.onSurface, body), 1);
        auto* endZone = new AppSwitch(body);
        endZone->setObjectName(u"endZoneSwitch"_s);
        endZone->setChecked(play.endZoneEnabled);
        // Uses clicked rather than toggled, since setChecked() does not emit it and only a real
        // click should change the play.
        QObject::connect(endZone, &QAbstractButton::clicked, body, [plays](bool checked) {
            if (plays) {
                plays->changeEndZoneEnabled(checked);
            }
        });
        row->addWidget(endZone);
        column->addLayout(row);
        return body;
    };
    content->setContent(build());
    // The sheet shows the new values after every change made in it, and closes only when dismissed.
    connect(m_plays, &PlayProvider::changed, content, [content, build] { content->setContent(build()); });
    BottomSheet* sheet = designerSheet(content);
    sheet->setObjectName(u"fieldSettingsBottomSheet"_s);
    co_await sheet->open(this);
    Q_UNUSED(self)
}

// ---- Defense stamp ----

QCoro::Task<void> PlayDesignerScreen::_showDefenseStampModal()
{
    QPointer<PlayDesignerScreen> self(this);
    const AppTheme& theme = AppTheme::of(this);
    // Taken once, when the sheet opens.
    const QList<Play> defenses = defenseChoices();
    const bool hasDefenders = DesignerRules::hasDefenders(m_plays->currentPlay());
    // A copy, because the rows below compare against it. Without a current play it is empty and no
    // row is marked.
    const std::optional<QString> stamped =
        m_plays->currentPlay() ? m_plays->currentPlay()->stampedDefenseId : std::nullopt;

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
    // A plain child widget does not paint its background by itself; without this the Window colour
    // set below would not show.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, theme.colors.outlineVariant);
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    BottomSheet* sheet = nullptr;
    // The click handlers need the sheet, but the sheet is made only when its content is complete
    // and measured. Each button therefore leaves a function here that connects it once the sheet
    // exists.
    QList<std::function<void(BottomSheet*)>> wiring;
    // Decided by the defenders on the play and not by the stamped id, which only marks a row in
    // the list.
    if (hasDefenders) {
        auto* clear = new AppButton(u"Clear Defense"_s, AppButton::Variant::text, content);
        clear->setObjectName(u"clearDefense"_s);
        clear->setIconName(u"clear"_s);
        clear->setDestructive(true);
        clear->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        clear->setCornerRadius(0);
        column->addWidget(clear);
        wiring.append([clear](BottomSheet* s) {
            // Ends the sheet with a marker in place of a defense id, so no defense may have this
            // text as its id. With the sheet as context object, the connection ends when the sheet
            // is destroyed.
            QObject::connect(clear, &QAbstractButton::clicked, s, [s] { s->finish(u"__clear__"_s); });
        });
    }
    if (!defenses.isEmpty()) {
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Play& defense : defenses) {
            const bool isStamped = stamped && *stamped == defense.id;
            auto* row = new AppButton(DesignerRules::defenseEntryName(defense), AppButton::Variant::text, list);
            row->setObjectName(u"defense_"_s + defense.id);
            row->setLeadingIcon(MaterialIcons::icon(u"shield"_s, isStamped ? theme.colors.primary
                                                                          : theme.colors.onSurfaceVariant, 20),
                                20);
            row->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            row->setCornerRadius(0);
            row->setCustomColors(Qt::transparent, theme.colors.onSurface);
            row->setMinimumHeight(48);
            if (isStamped) {
                auto* check = new QLabel(row);
                check->setObjectName(u"stampedCheck"_s);
                check->setPixmap(MaterialIcons::pixmap(u"check_circle"_s, QColor::fromRgba(kStampedCheckRed), 20,
                                                       devicePixelRatioF()));
                // This layout holds only the tick and pushes it to the right, 16 pixels from the
                // edge. A click on the tick still reaches the row, because a QLabel showing a
                // pixmap ignores mouse presses and Qt passes them to the parent.
                auto* checkRow = new QHBoxLayout(row);
                checkRow->setContentsMargins(0, 0, 16, 0);
                checkRow->addStretch(1);
                checkRow->addWidget(check);
            }
            rows->addWidget(row);
            // Copied so that the handler owns the id and does not refer to the loop's variable.
            const QString id = defense.id;
            wiring.append([row, id](BottomSheet* s) {
                QObject::connect(row, &QAbstractButton::clicked, s, [s, id] { s->finish(id); });
            });
        }
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName(u"defenseList"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // Must come after the rows are added, since it measures them. With rows of 48 pixels, five
        // need 240 and are shown whole, while seven need 336 and are cut to 300 and scroll.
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
    // Measured once, so anything added to the content later would not be counted.
    content->setMinimumHeight(content->sizeHint().height());
    sheet = designerSheet(content);
    sheet->setObjectName(u"defenseStampBottomSheet"_s);
    // Done before the sheet opens, so that each button already works when it appears.
    for (const auto& wire : wiring) {
        wire(sheet);
    }
    const QVariant chosen = co_await sheet->open(this);
    if (!self || !chosen.isValid() || m_plays == nullptr) {
        co_return;
    }
    // Tested before the lookup, because the marker is not the id of a defense and would simply
    // find nothing there.
    if (chosen.toString() == u"__clear__"_s) {
        m_plays->clearDefense();
        co_return;
    }
    // Searches the list taken when the sheet opened, the same one the rows were made from. An id
    // that is not in it changes nothing.
    const auto found = std::find_if(defenses.cbegin(), defenses.cend(),
                                    [&](const Play& d) { return d.id == chosen.toString(); });
    if (found != defenses.cend()) {
        m_plays->stampDefense(*found);
    }
}

// ---- The sidebar's play list ----

QCoro::Task<void> PlayDesignerScreen::_guardedLoadPlay(Play play)
{
    QPointer<PlayDesignerScreen> self(this);
    // The play that is already open is not loaded again, so its edits stay and no question is
    // asked.
    if (m_plays == nullptr || (m_plays->currentPlay() && m_plays->currentPlay()->id == play.id)) {
        co_return;
    }
    const bool goOn = co_await _confirmUnsavedChanges();
    if (!goOn || !self || m_plays == nullptr) {
        co_return;
    }
    // The mode is read after the await, so the way of loading fits the mode at the moment the play
    // is really replaced.
    if (m_plays->editorMode() == EditorMode::game) {
        m_plays->loadPlayForGame(play);
    } else {
        m_plays->loadPlay(play);
    }
}

// Opens the menu at the given point and waits until the chosen action has finished. The play is
// taken by value because a coroutine resumes after its caller has moved on, when a reference could
// dangle.
QCoro::Task<void> PlayDesignerScreen::_showPlayContextMenu(Play play, QPoint windowPoint)
{
    QPointer<PlayDesignerScreen> self(this);
    const AppTheme& theme = AppTheme::of(this);
    auto* menu = new PopupMenu();
    menu->setObjectName(u"playContextMenu"_s);
    menu->setPanelColor(theme.colors.surface);
    menu->setLook(PopupMenu::Look::compact());
    menu->addItem(u"edit"_s, u"Edit"_s, u"edit"_s);
    menu->addItem(u"duplicate"_s, u"Duplicate"_s, u"content_copy"_s);
    menu->addItem(PopupMenu::Item{.id = u"delete"_s, .text = u"Delete"_s, .iconName = u"delete"_s, .destructive = true});
    menu->setPosition(windowPoint);
    const QVariant chosen = co_await menu->open(this);
    if (!self || !chosen.isValid()) {
        co_return;
    }
    const QString action = chosen.toString();
    if (action == u"edit"_s) {
        // Takes the guarded way, so unsaved changes are asked about before another play replaces
        // the current one.
        co_await _guardedLoadPlay(play);
    } else if (action == u"duplicate"_s) {
        co_await duplicateListedPlay(play);
    } else if (action == u"delete"_s) {
        co_await deleteListedPlay(play);
    }
}

QCoro::Task<void> PlayDesignerScreen::duplicateListedPlay(Play play)
{
    QPointer<PlayDesignerScreen> self(this);
    // A local weak pointer, because the member goes away with the screen while this coroutine may
    // still be suspended.
    QPointer<PlayProvider> plays = m_plays;
    if (plays == nullptr) {
        co_return;
    }
    // co_await throws the task's exception again at this point, so the await itself has to stand
    // inside the try block. A failure is logged and ends here without the message below.
    try {
        co_await plays->duplicatePlay(play.id);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[designer] duplicate failed: %s\n", error.what());
        co_return;
    }
    // self comes first, since isVisible() reads the screen. A screen that has been hidden
    // meanwhile shows no message.
    if (self && isVisible()) {
        TransientMessageHost::showFor(this, u"Play duplicated"_s, TransientMessageHost::kDefaultDurationMs);
    }
}

// Moves the designer off the play first and deletes it afterwards. After the await no member is
// used, so unlike duplicateListedPlay() it does not need to know whether the screen still exists.
QCoro::Task<void> PlayDesignerScreen::deleteListedPlay(Play play)
{
    QPointer<PlayProvider> plays = m_plays;
    if (plays == nullptr) {
        co_return;
    }
    // Has to happen before deletePlay(), while the list still holds the play and its neighbour can
    // be found from its id. Unsaved changes are not asked about here, as the play they belong to
    // is being deleted. Deleting any other play leaves the designer as it is.
    if (plays->currentPlay() && plays->currentPlay()->id == play.id) {
        // The designer leaves a play that goes to the trash, so that a later save cannot put it
        // back under the same identifier: the next play of the list takes its place, else a new one.
        const std::optional<Play> successor = DesignerRules::successorAfterDeleting(listedPlays(), play.id);
        // Follows the same rule as _guardedLoadPlay(): in game mode a play is loaded through
        // loadPlayForGame().
        if (successor && plays->editorMode() == EditorMode::game) {
            plays->loadPlayForGame(*successor);
        } else if (successor) {
            plays->loadPlay(*successor);
        } else {
            startPlayOfKind();
        }
    }
    // A failure is only logged; the switch to another play made above stays.
    try {
        co_await plays->deletePlay(play.id);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[designer] delete failed: %s\n", error.what());
    }
}
