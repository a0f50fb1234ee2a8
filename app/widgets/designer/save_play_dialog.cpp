/*
 * Builds the dialog's widgets once and then keeps them in step with a SavePlayController. Its
 * changed signal runs refresh(), which sets the texts and button states, replaces the tag and
 * folder sections with new widgets and links the tab order again. Input goes the other way: chips
 * and folder rows call the controller, which holds the state, so nothing chosen is stored here.
 * Adding a tag, creating a folder and saving wait for an answer in coroutines, and after the wait
 * they check that the dialog still exists before touching it. The controller is held weakly and
 * may be gone before the dialog.
 */
#include "save_play_dialog.h"

#include <app/controllers/designer/save_play_controller.h>
#include <app/models/save_play_dialog_model.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/designer/add_tag_sheet.h>
#include <app/widgets/designer/create_play_group_dialog.h>
#include <app/widgets/designer/folder_choice_row.h>
#include <app/widgets/designer/tag_order_row.h>
#include <app/widgets/designer/tag_toggle_chip.h>
#include <app/widgets/horizontal_scroll_row.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// In pixels: a shorter folder list takes its own height, a longer one scrolls.
constexpr int kMaxFolderListHeight = 200;

QLabel* caption(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    return label;
}

// Changes one role in a copy of the label's palette, so the label's other colours stay as they
// were.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

const QString kSaveDialogTaskFailed = u"Couldn't save: "_s;

} // namespace

// isDefense() decides here, once, whether the tag and folder widgets exist; for a defense their
// pointers stay null. refresh() asks the controller again and uses those widgets without a null
// check, so the answer must not change while the dialog lives.
SavePlayDialog::SavePlayDialog(SavePlayController& controller, QWidget* parent)
    : AppDialog(controller.title(), QString(), parent), m_save(&controller)
{
    setObjectName(u"SavePlayDialog"_s);
    const AppTheme& theme = AppTheme::of(this);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFont bold = theme.text.bodyLarge;
    bold.setBold(true);
    m_nameLine = caption(QString(), bold);
    m_captions.append(m_nameLine);
    m_nameLine->setObjectName(u"saveNameLine"_s);
    m_nameLine->setWordWrap(true);
    column->addWidget(m_nameLine);

    if (!controller.isDefense()) {
        column->addSpacing(8);
        m_captions.append(caption(u"Tags"_s, theme.text.titleSmall));
        column->addWidget(m_captions.last());
        m_tagSection = new RebuildingView();
        column->addWidget(m_tagSection);
        auto* addRow = new QHBoxLayout();
        addRow->setSpacing(8);
        m_addTag = new AppButton(u"Add tag"_s, AppButton::Variant::text);
        m_addTag->setObjectName(u"addTag"_s);
        m_addTag->setIconName(u"add"_s);
        connect(m_addTag, &QAbstractButton::clicked, this, [this] { detachViewTask(this, _addTag(), kSaveDialogTaskFailed); });
        addRow->addWidget(m_addTag);
        m_applied = caption(QString(), theme.text.bodySmall);
        m_applied->setObjectName(u"appliedCount"_s);
        addRow->addWidget(m_applied);
        addRow->addStretch(1);
        column->addLayout(addRow);

        column->addSpacing(8);
        m_captions.append(caption(u"Select a Play Group (optional):"_s, theme.text.titleSmall));
        column->addWidget(m_captions.last());
        m_folderSection = new RebuildingView();
        column->addWidget(m_folderSection);
    }

    m_error = caption(QString(), theme.text.bodyMedium);
    m_error->setObjectName(u"saveError"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    setContent(content);

    // The guard's false reaches the dialog before the outcome of the save is known, because save()
    // runs on as a detached task. Returning true would close the dialog even when the save later
    // fails.
    setActionText(u"Save"_s);
    // Save closes the dialog itself once the play is written.
    setAcceptGuard([this] {
        detachViewTask(this, save(), kSaveDialogTaskFailed);
        return false;
    });

    // The one place the dialog listens to its controller; closing the dialog gives a waiting save up.
    connect(&controller, &SavePlayController::changed, this, &SavePlayDialog::refresh);
    connect(this, &OverlayRoute::finished, &controller, &SavePlayController::dismiss);
    // Both calls touch widgets made above, so they come last. refresh() also supplies the texts
    // and sections that were left empty during construction.
    applyThemeColors();
    refresh();
}

void SavePlayDialog::changeEvent(QEvent* event)
{
    AppDialog::changeEvent(event);
    // A palette change can arrive while the constructor is still running. m_error is the last
    // label made, so once it is set the others exist too. Recolouring the labels is not enough:
    // the folder box gets its text colour when it is built, so refresh() has to build it again.
    if (event->type() == QEvent::PaletteChange && m_error != nullptr) {
        applyThemeColors();
        refresh();
    }
}

void SavePlayDialog::applyThemeColors()
{
    const ColorScheme& colors = AppTheme::of(this).colors;
    for (QLabel* label : std::as_const(m_captions)) {
        setTextColor(label, colors.onSurface);
    }
    // Null for a defense, which has no tag section.
    if (m_applied != nullptr) {
        setTextColor(m_applied, colors.onSurfaceVariant);
    }
    setTextColor(m_error, colors.error);
}

// The row sits inside a scroll wrapper, so it is looked up among all descendants of the section.
// With an empty tag order the section holds a plain widget and the search gives null.
TagOrderRow* SavePlayDialog::tagRow() const
{
    return m_tagSection != nullptr && m_tagSection->content() != nullptr ? m_tagSection->content()->findChild<TagOrderRow*>() : nullptr;
}

QList<FolderChoiceRow*> SavePlayDialog::folderRows() const
{
    if (m_folderSection == nullptr || m_folderSection->content() == nullptr) {
        return {};
    }
    return m_folderSection->content()->findChildren<FolderChoiceRow*>();
}

// Found by object name, which is "createGroup" for the button in the empty box. The last row of a
// filled list is named "createNewGroup", so it does not match.
AppButton* SavePlayDialog::createGroupButton() const
{
    if (m_folderSection == nullptr || m_folderSection->content() == nullptr) {
        return nullptr;
    }
    return m_folderSection->content()->findChild<AppButton*>(u"createGroup"_s);
}

// Null once the controller is destroyed. The getters below then answer false or an empty value
// instead of failing.
SavePlayController* SavePlayDialog::controller() const
{
    return m_save;
}

bool SavePlayDialog::isFormation() const
{
    return m_save && m_save->isFormation();
}

bool SavePlayDialog::isDefense() const
{
    return m_save && m_save->isDefense();
}

const QList<PlayTag>& SavePlayDialog::tags() const
{
    // The getter returns a reference, so the fallback must outlive the call; hence a static empty
    // list.
    static const QList<PlayTag> none;
    return m_save ? m_save->tags() : none;
}

const std::optional<QString>& SavePlayDialog::selectedGroupId() const
{
    static const std::optional<QString> none;
    return m_save ? m_save->selectedGroupId() : none;
}

bool SavePlayDialog::isSaving() const
{
    return m_save && m_save->isSaving();
}

// Runs on every change of the controller and rebuilds both sections whole, so pointers to chips or
// folder rows must not be kept across it. The order at the end matters: the tab order needs the
// new chips and rows, and the layout is redone once all texts and visibilities are set.
void SavePlayDialog::refresh()
{
    if (!m_save) {
        return;
    }
    const bool saving = m_save->isSaving();
    m_nameLine->setText(m_save->nameLine());
    actionButton()->setBusy(saving);
    if (!m_save->isDefense()) {
        m_tagSection->setContent(buildTagRow());
        // Kept apart from the saving state because the tooltip explains the tag limit alone:
        // during a save the button is disabled too, but without that reason.
        const bool canAdd = m_save->canAddTag();
        m_addTag->setEnabled(canAdd && !saving);
        m_addTag->setToolTip(canAdd ? QString() : u"Max 5 tags"_s);
        m_addTag->setAccessibleDescription(m_addTag->toolTip());
        m_applied->setText(m_save->appliedText());
        m_applied->setVisible(!m_save->tags().isEmpty());
        m_folderSection->setContent(buildFolders());
    }
    const std::optional<QString>& error = m_save->error();
    // An error with an empty reason still shows the prefix, since visibility depends on the
    // optional and not on its text.
    m_error->setText(error ? u"Couldn't save: "_s + *error : QString());
    m_error->setVisible(error.has_value());
    updateTabOrder();
    relayout();
}

// Collects the focusable widgets from top to bottom, then links them in pairs starting from the
// dialog itself. With two chips and no folders the chain is chip, chip, "Add tag", "Create Group",
// Cancel, Save. Widgets missing for a defense are skipped, leaving the two actions.
void SavePlayDialog::updateTabOrder()
{
    // The sections are rebuilt after the actions were made: put everything back in reading order.
    QList<QWidget*> chain;
    if (TagOrderRow* row = tagRow()) {
        for (TagToggleChip* chip : row->chips()) {
            chain.append(chip);
        }
    }
    if (m_addTag != nullptr) {
        chain.append(m_addTag);
    }
    if (m_folderSection != nullptr && m_folderSection->content() != nullptr) {
        if (AppButton* create = createGroupButton()) {
            chain.append(create);
        }
        for (FolderChoiceRow* row : folderRows()) {
            chain.append(row);
        }
    }
    chain.append(cancelButton());
    chain.append(actionButton());
    QWidget* previous = this;
    for (QWidget* widget : chain) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QWidget* SavePlayDialog::buildTagRow()
{
    const QList<PlayTag> order = m_save->tagOrder();
    // The section still gets a widget when there are no tags, so its old chips are replaced rather
    // than left standing.
    if (order.isEmpty()) {
        return new QWidget();
    }
    auto* row = new TagOrderRow(order, m_save->tags());
    // The row reports positions in the order read above, so it has to be rebuilt whenever that
    // order changes; otherwise an index would name another tag.
    connect(row, &TagOrderRow::toggleRequested, m_save, &SavePlayController::toggleTag);
    connect(row, &TagOrderRow::moveRequested, m_save, &SavePlayController::moveTag);
    auto* scroll = new HorizontalScrollRow(row, Qt::AlignLeft);
    scroll->setObjectName(u"tagScroll"_s);
    return scroll;
}

// Returns either the outlined box with a create button, when there are no groups, or a scrolling
// list with one row per group and a create row at the end. Both create controls start the same
// createFolder() task.
QWidget* SavePlayDialog::buildFolders()
{
    const AppTheme& theme = AppTheme::of(this);
    const QList<PlayGroup> groups = m_save->groups();
    if (groups.isEmpty()) {
        auto* box = new AppCard(AppCard::Variant::outlined);
        box->setObjectName(u"noFolders"_s);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(16, 16, 16, 12);
        layout->setSpacing(8);
        QLabel* text = caption(u"No play groups yet"_s, theme.text.bodyMedium);
        setTextColor(text, theme.colors.onSurfaceVariant);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        auto* create = new AppButton(u"Create Group"_s, AppButton::Variant::text);
        create->setObjectName(u"createGroup"_s);
        create->setIconName(u"add"_s);
        connect(create, &QAbstractButton::clicked, this, [this] { detachViewTask(this, createFolder(), kSaveDialogTaskFailed); });
        layout->addWidget(create, 0, Qt::AlignHCenter);
        return box;
    }
    auto* list = new QWidget();
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const PlayGroup& group : groups) {
        auto* row = new FolderChoiceRow(u"folder"_s, group.name, SavePlayDialogModel::playCountText(group.playIds.size()),
                                        m_save->selectedGroupId() == group.id);
        row->setObjectName(u"folder_"_s + group.id);
        const QString id = group.id;
        // The id is captured by value because the group list ends with this function. The
        // controller is the context object, so the connection dies with it and the lambda needs no
        // null check.
        connect(row, &QAbstractButton::clicked, m_save, [this, id] { m_save->chooseFolder(id); });
        layout->addWidget(row);
    }
    auto* create = new FolderChoiceRow(u"add"_s, u"Create New Group"_s, QString(), false);
    create->setObjectName(u"createNewGroup"_s);
    connect(create, &QAbstractButton::clicked, this, [this] { detachViewTask(this, createFolder(), kSaveDialogTaskFailed); });
    layout->addWidget(create);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"folderList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Keeps the scroll area itself from taking focus, so that tabbing goes straight to its rows.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // The dialog's panel shows through; setWidget turned the list's fill on.
    list->setAutoFillBackground(false);
    // Must follow the filling of the layout, as it reads the list's size hint: a 120-pixel list
    // gets 120 pixels, a 480-pixel one gets 200 and scrolls.
    scroll->setFixedHeight(std::min(kMaxFolderListHeight, list->sizeHint().height()));
    return scroll;
}

QCoro::Task<void> SavePlayDialog::_addTag()
{
    QPointer<SavePlayDialog> self(this);
    // Read before the sheet opens and takes the focus, so that the focus ring comes back later
    // only if it was visible before.
    const Qt::FocusReason reason = kit_paint::hasVisibleFocus(m_addTag) ? Qt::TabFocusReason : Qt::OtherFocusReason;
    const std::optional<PlayTag> tag = co_await showAddTagSheet(this);
    if (!self || !m_save) {
        co_return;
    }
    if (tag) {
        m_save->addTag(*tag);
    }
    // A disabled button cannot take the focus. If the button is off after a tag was added, as when
    // the limit is reached, the focus goes to that tag's chip, found by its object name.
    if (m_addTag->isEnabled()) {
        m_addTag->setFocus(reason);
    } else if (tag) {
        m_tagSection->focusControl(u"tag_"_s + tag->name, reason);
    }
}

QCoro::Task<void> SavePlayDialog::createFolder()
{
    QPointer<SavePlayDialog> self(this);
    const std::optional<QString> name = co_await CreatePlayGroupDialog::ask(this);
    if (!self || !m_save) {
        co_return;
    }
    if (name) {
        m_save->createFolder(*name);
    }
    // The control that was clicked may have been replaced during the wait, so the focus goes to a
    // control by name: the list's create row if there is one, else the button in the empty box, as
    // after a cancelled first group.
    if (!m_folderSection->focusControl(u"createNewGroup"_s, Qt::TabFocusReason)) {
        m_folderSection->focusControl(u"createGroup"_s, Qt::TabFocusReason);
    }
}

QCoro::Task<void> SavePlayDialog::save()
{
    QPointer<SavePlayDialog> self(this);
    QPointer<SavePlayController> controller = m_save;
    // A second request while a save is running ends here without a message, so the play is not
    // saved twice at once.
    if (!controller || controller->isSaving()) {
        co_return;
    }
    const bool saved = co_await controller->save();
    // A failed save leaves the dialog open, with the reason shown by refresh(). isLeaving() covers
    // a dialog that was dismissed during the wait and must not be finished a second time.
    if (!self || !saved || isLeaving()) {
        co_return;
    }
    // The host and the colour are looked up from this dialog, so both are fetched before finish()
    // starts to close it.
    TransientMessageHost* host = TransientMessageHost::of(this);
    const QColor savedGround = AppTheme::of(this).roles.success;
    finish(QVariant(true));
    if (host != nullptr) {
        host->showMessage(SavePlayDialogModel::savedMessage(isFormation()), TransientMessageHost::kDefaultDurationMs, std::nullopt,
                          savedGround);
    }
}
