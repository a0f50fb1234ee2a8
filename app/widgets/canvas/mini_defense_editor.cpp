/*
 * Builds the header and the name row once, then refresh() shows or hides the card to match the
 * provider's selection. The dots and the close cross act on the provider directly, while the Save
 * button and the field's submit both start save() as a detached task. m_saving is set for the
 * length of the wait in save() and turns a second call away.
 */
#include "mini_defense_editor.h"

#include <app/models/play_colors.h>
#include <app/providers/play_provider.h>
#include <app/render/mini_editor_placement.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <platform/log.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

const QList<QRgb>& MiniDefenseEditor::palette()
{
    return play_colors::defenseEditorPalette();
}

MiniDefenseEditor::MiniDefenseEditor(PlayProvider& provider, QWidget* parent) : MiniEditorCard(provider, parent)
{
    setObjectName(u"MiniDefenseEditor"_s);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    const AppColorRoles& roles = AppTheme::of(this).roles;
    addIcon(header, u"shield"_s, roles.defenseEditor);
    m_title = addTitle(header);
    m_dots = addColorDots(header, palette());
    m_close = addCloseButton(header);
    cardLayout()->addLayout(header);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_name = new AppTextField(QString(), card());
    m_name->setHint(u"Defense name"_s);
    row->addWidget(m_name, 1);
    m_save = new AppButton(u"Save"_s, AppButton::Variant::filled, card());
    m_save->setCustomColors(roles.defenseEditor, roles.onDefenseEditor);
    row->addWidget(m_save, 0, Qt::AlignTop);
    cardLayout()->addLayout(row);

    for (ColorDot* dot : m_dots) {
        // `this->` is needed because the constructor's parameter has the same name as the
        // provider() accessor and hides it.
        connect(dot, &QAbstractButton::clicked, this, [this, dot] { this->provider().updateSelectedWidgetsColor(QColor::fromRgba(dot->color())); });
    }
    connect(m_close, &QAbstractButton::clicked, this, [this] { this->provider().clearMultiSelection(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { detachViewTask(this, save(), u"Couldn't save: "_s); });
    connect(m_name, &AppTextField::submitted, this, [this] { detachViewTask(this, save(), u"Couldn't save: "_s); });
}

QString MiniDefenseEditor::title() const
{
    return m_title->text();
}

void MiniDefenseEditor::refresh(QSizeF surface, int)
{
    if (!provider().currentPlay() || !provider().hasOnlyDefensesSelected()) {
        hide();
        return;
    }
    // Set before the card is placed, since placing measures the layout, title included.
    m_title->setText(u"Defense ("_s + QString::number(provider().multiSelectedDefenseIds().size()) + u")"_s);
    showAtBottom(surface, MiniEditorPlacement::kBottomMaxWidth);
}

void MiniDefenseEditor::setSaving(bool saving)
{
    m_saving = saving;
    m_name->setReadOnly(saving);
    m_save->setBusy(saving);
}

QCoro::Task<void> MiniDefenseEditor::save()
{
    const QString name = m_name->text();
    // The order matters: checkSavable() is not asked for an empty name or while a save is running.
    if (name.isEmpty() || m_saving || !m_name->checkSavable()) {
        co_return;
    }
    // The editor and the provider may each be destroyed while the coroutine is suspended; these
    // pointers then turn null, where `this` would dangle.
    QPointer<MiniDefenseEditor> self(this);
    QPointer<PlayProvider> plays(&provider());
    const QStringList savedIds = plays->multiSelectedDefenseIds();
    setSaving(true);
    QString error;
    // A failure is turned into text instead of leaving the coroutine, so that setSaving(false)
    // below still runs and the field and button do not stay locked.
    try {
        co_await plays->saveDefenseTemplate(name, plays->selectedDefenses());
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = u"unknown error"_s;
    }
    if (!self) {
        // The designer closed while the template was being written.
        co_return;
    }
    setSaving(false);
    if (!error.isEmpty()) {
        TransientMessageHost::showFor(this, u"Couldn't save: "_s + error);
        co_return;
    }
    // The selection may have changed during the wait: if A and B were saved and C has been added
    // since, the lists differ and the new selection is kept. The comparison also depends on the
    // order of the ids.
    if (plays && plays->hasOnlyDefensesSelected() && plays->multiSelectedDefenseIds() == savedIds) {
        plays->clearMultiSelection();
    }
    // The message below can still quote the name, because `name` is a copy taken before the wait.
    m_name->setText(QString());
    TransientMessageHost::showFor(this, u"Defense \""_s + name + u"\" saved"_s);
}
