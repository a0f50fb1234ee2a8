#include "save_play_dialog.h"

#include <app/providers/play_provider.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/designer/add_tag_sheet.h>
#include <app/widgets/designer/create_play_group_dialog.h>
#include <app/widgets/designer/folder_choice_row.h>
#include <app/widgets/designer/save_play_dialog_model.h>
#include <app/widgets/designer/tag_order_row.h>
#include <app/widgets/designer/tag_toggle_chip.h>
#include <app/widgets/horizontal_scroll_row.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/transient_message_host.h>

#include <platform/log.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxFolderListHeight = 200;

QLabel* caption(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString failureText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Files the saved play in its folder; nobody waits for it, so it reports its own failure.
QCoro::Task<void> fileInFolder(QPointer<PlayProvider> plays, QString playId, QString groupId, bool tackle)
{
    if (!plays) {
        co_return;
    }
    try {
        if (tackle) {
            co_await plays->addTacklePlayToGroup(std::move(playId), std::move(groupId));
        } else {
            co_await plays->addPlayToGroup(std::move(playId), std::move(groupId));
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[SavePlayDialog] Error adding the play to its group: "_s + failureText(error));
    }
}

QCoro::Task<void> createGroup(QPointer<PlayProvider> plays, QString name, bool tackle)
{
    if (!plays) {
        co_return;
    }
    try {
        if (tackle) {
            co_await plays->createTacklePlayGroup(std::move(name));
        } else {
            co_await plays->createPlayGroup(std::move(name));
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[SavePlayDialog] Error creating a play group: "_s + failureText(error));
    }
}

QCoro::Task<void> appendTag(QPointer<PlayProvider> plays, PlayTag tag)
{
    if (!plays) {
        co_return;
    }
    try {
        co_await plays->appendToTagOrder(std::move(tag));
    } catch (const std::exception& error) {
        platform::logLine(u"[SavePlayDialog] Error adding a tag to the tag order: "_s + failureText(error));
    }
}

QCoro::Task<void> reorderTags(QPointer<PlayProvider> plays, int oldIndex, int newIndex)
{
    if (!plays) {
        co_return;
    }
    try {
        co_await plays->reorderTags(oldIndex, newIndex);
    } catch (const std::exception& error) {
        platform::logLine(u"[SavePlayDialog] Error reordering tags: "_s + failureText(error));
    }
}

} // namespace

SavePlayDialog::SavePlayDialog(PlayProvider& provider, bool isFormation, bool isDefense, bool isTackle, QWidget* parent)
    : AppDialog(SavePlayDialogModel::title(isFormation, isDefense), QString(), parent),
      m_provider(provider),
      m_isFormation(isFormation),
      m_isDefense(isDefense),
      m_isTackle(isTackle)
{
    setObjectName(u"SavePlayDialog"_s);
    const AppTheme& theme = AppTheme::of(this);
    if (const std::optional<Play>& play = provider.currentPlay()) {
        m_tags = play->tags;
    }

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

    if (!isDefense) {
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
        connect(m_addTag, &QAbstractButton::clicked, this, [this] { (void)_addTag(); });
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

    setActionText(u"Save"_s);
    // Save closes the dialog itself once the play is written.
    setAcceptGuard([this] {
        (void)save();
        return false;
    });

    // The one place the dialog listens to the store.
    connect(&provider, &PlayProvider::changed, this, &SavePlayDialog::onPlayChanged);
    applyThemeColors();
    refresh();
}

void SavePlayDialog::changeEvent(QEvent* event)
{
    AppDialog::changeEvent(event);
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
    if (m_applied != nullptr) {
        setTextColor(m_applied, colors.onSurfaceVariant);
    }
    setTextColor(m_error, colors.error);
}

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

AppButton* SavePlayDialog::createGroupButton() const
{
    if (m_folderSection == nullptr || m_folderSection->content() == nullptr) {
        return nullptr;
    }
    return m_folderSection->content()->findChild<AppButton*>(u"createGroup"_s);
}

void SavePlayDialog::onPlayChanged()
{
    refresh();
}

void SavePlayDialog::refresh()
{
    m_nameLine->setText(SavePlayDialogModel::nameLine(m_isFormation, m_isDefense, m_provider.currentPlay()));
    if (!m_isDefense) {
        m_tagSection->setContent(buildTagRow());
        const bool canAdd = SavePlayDialogModel::canAddTag(m_tags);
        m_addTag->setEnabled(canAdd && !m_saving);
        m_addTag->setToolTip(canAdd ? QString() : u"Max 5 tags"_s);
        m_addTag->setAccessibleDescription(m_addTag->toolTip());
        m_applied->setText(SavePlayDialogModel::appliedText(m_tags));
        m_applied->setVisible(!m_tags.isEmpty());
        m_folderSection->setContent(buildFolders());
    }
    updateTabOrder();
    relayout();
}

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
    const QList<PlayTag> order = m_provider.tagOrder();
    if (order.isEmpty()) {
        return new QWidget();
    }
    auto* row = new TagOrderRow(order, m_tags);
    connect(row, &TagOrderRow::toggleRequested, this, &SavePlayDialog::toggleTag);
    connect(row, &TagOrderRow::moveRequested, this,
            [this](int oldIndex, int newIndex) { (void)reorderTags(QPointer<PlayProvider>(&m_provider), oldIndex, newIndex); });
    auto* scroll = new HorizontalScrollRow(row, Qt::AlignLeft);
    scroll->setObjectName(u"tagScroll"_s);
    return scroll;
}

QWidget* SavePlayDialog::buildFolders()
{
    const AppTheme& theme = AppTheme::of(this);
    const QList<PlayGroup>& groups = m_isTackle ? m_provider.tackleGroups() : m_provider.playGroups();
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
        connect(create, &QAbstractButton::clicked, this, [this] { (void)createFolder(); });
        layout->addWidget(create, 0, Qt::AlignHCenter);
        return box;
    }
    auto* list = new QWidget();
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const PlayGroup& group : groups) {
        auto* row = new FolderChoiceRow(u"folder"_s, group.name, SavePlayDialogModel::playCountText(group.playIds.size()),
                                        m_selectedGroupId == group.id);
        row->setObjectName(u"folder_"_s + group.id);
        const QString id = group.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { chooseFolder(id); });
        layout->addWidget(row);
    }
    auto* create = new FolderChoiceRow(u"add"_s, u"Create New Group"_s, QString(), false);
    create->setObjectName(u"createNewGroup"_s);
    connect(create, &QAbstractButton::clicked, this, [this] { (void)createFolder(); });
    layout->addWidget(create);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"folderList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // The dialog's panel shows through; setWidget turned the list's fill on.
    list->setAutoFillBackground(false);
    scroll->setFixedHeight(std::min(kMaxFolderListHeight, list->sizeHint().height()));
    return scroll;
}

void SavePlayDialog::toggleTag(int index)
{
    const QList<PlayTag> order = m_provider.tagOrder();
    if (index < 0 || index >= order.size() || m_saving) {
        return;
    }
    m_tags = SavePlayDialogModel::toggled(m_tags, order.at(index));
    refresh();
}

void SavePlayDialog::chooseFolder(const QString& groupId)
{
    m_selectedGroupId = SavePlayDialogModel::toggledFolder(m_selectedGroupId, groupId);
    refresh();
}

QCoro::Task<void> SavePlayDialog::_addTag()
{
    QPointer<SavePlayDialog> self(this);
    const Qt::FocusReason reason = kit_paint::hasVisibleFocus(m_addTag) ? Qt::TabFocusReason : Qt::OtherFocusReason;
    const std::optional<PlayTag> tag = co_await showAddTagSheet(this);
    if (!self) {
        co_return;
    }
    if (tag && !m_saving) {
        m_tags.append(*tag);
        refresh();
        (void)appendTag(QPointer<PlayProvider>(&m_provider), *tag);
    }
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
    if (!self) {
        co_return;
    }
    if (name) {
        // The new folder shows at the end of the list when the store notifies; it is not chosen.
        (void)createGroup(QPointer<PlayProvider>(&m_provider), *name, m_isTackle);
    }
    if (!m_folderSection->focusControl(u"createNewGroup"_s, Qt::TabFocusReason)) {
        m_folderSection->focusControl(u"createGroup"_s, Qt::TabFocusReason);
    }
}

void SavePlayDialog::setSaving(bool saving)
{
    m_saving = saving;
    actionButton()->setBusy(saving);
    if (m_addTag != nullptr) {
        m_addTag->setEnabled(!saving && SavePlayDialogModel::canAddTag(m_tags));
    }
}

void SavePlayDialog::showError(const QString& reason)
{
    m_error->setText(u"Couldn't save: "_s + reason);
    m_error->show();
    relayout();
}

QCoro::Task<void> SavePlayDialog::save()
{
    if (m_saving) {
        co_return;
    }
    QPointer<SavePlayDialog> self(this);
    QPointer<PlayProvider> plays(&m_provider);
    const QList<PlayTag> tags = m_tags;
    const std::optional<QString> groupId = m_selectedGroupId;
    const bool tackle = m_isTackle;
    setSaving(true);
    m_error->hide();

    std::optional<QString> failure;
    try {
        // A save already running writes the play as it stood when it began: wait for it to end,
        // then write the play with what was chosen here. Closing the dialog meanwhile cancels.
        while (plays && plays->isSaving()) {
            co_await qCoro(plays.data(), &PlayProvider::changed, std::chrono::seconds(1));
            if (!self || isLeaving()) {
                co_return;
            }
        }
        if (!plays || !plays->currentPlay()) {
            failure = u"there is no play open"_s;
        } else if (plays->editorMode() == EditorMode::game) {
            failure = u"plays are not saved in game mode"_s;
        } else {
            plays->setPlayTags(tags);
            co_await plays->saveCurrentPlay();
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    } catch (...) {
        failure = u"unknown error"_s;
    }

    if (!failure && plays && groupId && plays->currentPlay()) {
        (void)fileInFolder(plays, plays->currentPlay()->id, *groupId, tackle);
    }
    if (!self) {
        co_return;
    }
    setSaving(false);
    if (failure) {
        platform::logLine(u"[SavePlayDialog] Couldn't save: "_s + *failure);
        showError(*failure);
        co_return;
    }
    if (isLeaving()) {
        co_return;
    }
    TransientMessageHost* host = TransientMessageHost::of(this);
    finish(QVariant(true));
    if (host != nullptr) {
        host->showMessage(SavePlayDialogModel::savedMessage(m_isFormation), TransientMessageHost::kDefaultDurationMs, std::nullopt,
                          QColor::fromRgba(kSuccessGreen));
    }
}
