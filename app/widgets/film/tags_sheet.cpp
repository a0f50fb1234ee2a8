/*
 * Edits a cut's tag ids on its own list, m_tags, and writes that list back in one update on Save.
 * The subscription hands the team's tags to showTags, which rebuilds the chips; a chip's click
 * changes m_tags through toggle, and refresh then sets the controls from m_tags, m_adding and
 * m_saving. Code that changes one of these three must call refresh afterwards. The sheet may be
 * gone when a write in addTag or save finishes, so both take copies and a QPointer before they
 * wait.
 */
#include "tags_sheet.h"

#include "film_sheet_support.h"

#include <app/models/film/system_film_tags.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_cuts_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/flow_layout.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

// m_tags starts from m_cut.tags because cut has been moved from by then, which relies on m_cut
// being declared before m_tags. The service is kept by reference and must outlive the sheet.
TagsSheet::TagsSheet(FilmCut cut, int position, QString teamId, FilmCutsService& cuts, QWidget* parent)
    : QWidget(parent), m_cut(std::move(cut)), m_teamId(std::move(teamId)), m_cuts(cuts), m_tags(m_cut.tags)
{
    setObjectName(u"tags-sheet"_s);
    m_tags.removeDuplicates();
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(u"Tags · "_s + m_cut.displayName(position), this);
    title->setObjectName(u"tags-title"_s);
    title->setFont(theme.text.titleMedium);
    column->addWidget(title);

    m_chipArea = new QWidget(this);
    m_chipFlow = new FlowLayout(m_chipArea, 8, 8);
    m_newTag = new AppChip(u"new tag"_s, AppChip::Variant::assist, m_chipArea);
    m_newTag->setObjectName(u"play-sheet-new-tag"_s);
    m_newTag->setIconName(u"add"_s);
    connect(m_newTag, &QAbstractButton::clicked, this, [this] {
        m_adding = true;
        // refresh makes the field visible first, so the focus goes to a widget that is already
        // shown.
        refresh();
        m_newTagField->lineEdit()->setFocus();
    });
    m_newTagField = new AppTextField(QString(), m_chipArea);
    m_newTagField->setObjectName(u"play-sheet-new-tag-field"_s);
    m_newTagField->setHint(u"New tag"_s);
    m_newTagField->setFixedWidth(160);
    connect(m_newTagField, &AppTextField::submitted, this, [this] { detachViewTask(this, addTag(), u"Couldn't add the tag: "_s); });
    m_chipFlow->addWidget(m_newTag);
    m_chipFlow->addWidget(m_newTagField);
    column->addWidget(m_chipArea);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    m_save = new AppButton(u"Save"_s, AppButton::Variant::filled, this);
    m_save->setObjectName(u"play-sheet-save"_s);
    connect(m_save, &QAbstractButton::clicked, this, [this] { detachViewTask(this, save(), u"Couldn't save: "_s); });
    bottom->addWidget(m_save);
    column->addLayout(bottom);

    // Subscribed after all controls exist, because showTags and refresh use the chip flow, the
    // new-tag field and the Save button.
    m_tagsStream = m_cuts.filmTagsStream(m_teamId, this, [this](const QList<FilmTag>& tags) { showTags(tags); });
    refresh();
}

void TagsSheet::showTags(const QList<FilmTag>& tags)
{
    // The old chips go but the choice survives, since it lives in m_tags by id. deleteLater keeps
    // a chip alive until control returns to the event loop, even if the new list arrives during
    // that chip's own signal.
    for (AppChip* chip : std::as_const(m_chips)) {
        m_chipFlow->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    // The chips come first, then the new-tag chip and its field.
    m_chipFlow->removeWidget(m_newTag);
    m_chipFlow->removeWidget(m_newTagField);
    for (const FilmTag& tag : tags) {
        // A skipped tag gets no chip, so nothing can toggle its id; if the cut has it, it stays in
        // m_tags and is saved again.
        if (isDerivedTagId(tag.id)) {
            continue;
        }
        auto* chip = new AppChip(tag.label, AppChip::Variant::filter, m_chipArea);
        chip->setObjectName(u"play-sheet-tag-"_s + tag.id);
        chip->setCheckable(true);
        const QString id = tag.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
        m_chips.append(chip);
        m_chipFlow->addWidget(chip);
        // Widgets added to a parent that is already visible stay hidden until shown.
        chip->show();
    }
    m_chipFlow->addWidget(m_newTag);
    m_chipFlow->addWidget(m_newTagField);
    refresh();
}

// Order follows the clicks: with a, b, c chosen, switching a off and on again gives b, c, a.
void TagsSheet::toggle(const QString& tagId)
{
    if (m_tags.contains(tagId)) {
        m_tags.removeAll(tagId);
    } else {
        m_tags.append(tagId);
    }
    refresh();
}

QCoro::Task<void> TagsSheet::addTag()
{
    const QString label = m_newTagField->text().trimmed();
    if (label.isEmpty()) {
        m_adding = false;
        refresh();
        co_return;
    }
    // Everything used across the wait is a local, because the members are gone if the sheet is
    // destroyed meanwhile.
    const QPointer<QWidget> self(this);
    FilmCutsService& cuts = m_cuts;
    const QString teamId = m_teamId;
    QString id;
    try {
        id = co_await cuts.addCustomTag(teamId, label);
    } catch (const std::exception&) {
        // A tag that could not be made changes nothing: the field stays open with its text.
        co_return;
    }
    if (!film_sheet::isStillShown(self)) {
        co_return;
    }
    // The id may be chosen already: the stream can show the new tag's chip, and the user can click
    // it, before this call resumes.
    if (!m_tags.contains(id)) {
        m_tags.append(id);
    }
    m_newTagField->setText(QString());
    m_adding = false;
    refresh();
}

QCoro::Task<void> TagsSheet::save()
{
    // Guards against a second write while the first is still running.
    if (m_saving) {
        co_return;
    }
    m_saving = true;
    refresh();
    const QPointer<QWidget> self(this);
    FilmCutsService& cuts = m_cuts;
    const QString cutId = m_cut.id;
    FilmCutsService::CutUpdate update;
    update.tags = m_tags;
    const QString failure = co_await film_sheet::failureOf(cuts.updateCut(cutId, update));
    film_sheet::settleWrite(self, failure, {}, u"Couldn't save: "_s, [this] {
        m_saving = false;
        refresh();
    });
}

void TagsSheet::refresh()
{
    for (AppChip* chip : std::as_const(m_chips)) {
        // The id is read back from the object name, "play-sheet-tag-x1" giving "x1", so this
        // prefix must match the one set in showTags.
        const QString id = chip->objectName().mid(QStringLiteral("play-sheet-tag-").size());
        chip->setChecked(m_tags.contains(id));
        chip->setEnabled(!m_saving);
    }
    m_newTag->setVisible(!m_adding);
    m_newTag->setEnabled(!m_saving);
    m_newTagField->setVisible(m_adding);
    m_save->setBusy(m_saving);
    m_save->setEnabled(!m_saving);
}

QCoro::Task<void> showTagsSheet(QWidget* context, FilmCut cut, int position, QString teamId, FilmCutsService& cuts)
{
    auto* sheet = new BottomSheet(new TagsSheet(std::move(cut), position, std::move(teamId), cuts));
    sheet->setObjectName(u"tags-bottom-sheet"_s);
    co_await sheet->open(context);
}
