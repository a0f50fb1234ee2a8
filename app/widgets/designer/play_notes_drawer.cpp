/*
 * Keeps a column of text fields and the notes of the editor's open play in step, in both
 * directions. Notes come in through onPlayChanged, which first moves notes whose player got a new
 * key and then has load fill the fields and arrange the position rows. A user's edit goes out
 * through _onFieldChanged, which gathers the fields into one PlayNotes and hands it to setNotes.
 * m_lastNotes links the two paths: it is set before the write, so the notification that brings the
 * same notes back is recognised. The position notes pass through m_positionTexts, since several
 * rows may show one text.
 */
#include "play_notes_drawer.h"

#include <app/providers/play_editor.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/designer/note_field.h>
#include <app/widgets/designer/play_notes_rules.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLabelPx = 12;
constexpr int kCaptionPx = 11;

// Answers a reference into the given notes, so that one mapping serves both ways: load reads
// through it and _onFieldChanged assigns through it. The notes must outlive the reference.
QString& fixedText(PlayNotes& notes, PlayNotesDrawer::Field field)
{
    switch (field) {
    case PlayNotesDrawer::Field::conceptFamily:
        return notes.conceptFamily;
    case PlayNotesDrawer::Field::formation:
        return notes.formation;
    case PlayNotesDrawer::Field::shiftMotion:
        return notes.shiftMotion;
    case PlayNotesDrawer::Field::runSchemeProtection:
        return notes.runSchemeProtection;
    case PlayNotesDrawer::Field::progression:
        return notes.progression;
    case PlayNotesDrawer::Field::generalNotes:
        return notes.generalNotes;
    }
    return notes.generalNotes;
}

// The order here is the order of the rows and of the tab chain. generalNotes has to stay last,
// because the position rows are placed just before it in both.
constexpr std::array kFields{PlayNotesDrawer::Field::conceptFamily, PlayNotesDrawer::Field::formation,
                             PlayNotesDrawer::Field::shiftMotion,   PlayNotesDrawer::Field::runSchemeProtection,
                             PlayNotesDrawer::Field::progression,   PlayNotesDrawer::Field::generalNotes};

} // namespace

PlayNotesDrawer::PlayNotesDrawer(PlayEditor& editor, AppMode mode, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_mode(mode)
{
    setObjectName(u"PlayNotesDrawer"_s);
    const AppTheme& theme = AppTheme::of(this);
    auto* layout = new QVBoxLayout(this);
    // The top margin leaves free the one-pixel line that paintEvent draws. The header button is a
    // pixel shorter to make up for it: 1 + 39 = 40, kHeaderHeight.
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);

    m_header = new AppButton(u"Notes"_s, AppButton::Variant::text, this);
    m_header->setObjectName(u"notesHeader"_s);
    m_header->setCornerRadius(0);
    m_header->setContentAlignment(Qt::AlignLeft);
    m_header->setFixedHeight(kHeaderHeight - 1);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    layout->addWidget(m_header);

    m_body = new QScrollArea(this);
    m_body->setObjectName(u"notesBody"_s);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setWidgetResizable(true);
    m_body->setFocusPolicy(Qt::NoFocus);
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a parent until setWidget below hands it to the scroll area, which then owns it.
    m_bodyContent = new QWidget();
    auto* column = new QVBoxLayout(m_bodyContent);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    const auto makeLabel = [this](const QString& text, bool heavy) {
        auto* label = new QLabel(text);
        QFont font = AppTheme::of(this).text.bodySmall;
        font.setPixelSize(kLabelPx);
        font.setWeight(heavy ? QFont::DemiBold : QFont::Normal);
        label->setFont(font);
        label->setFixedWidth(kLabelWidth);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, 7, 0, 0);
        return label;
    };
    // The layout makes the row widget the parent of the label and the field, so hiding or deleting
    // the row takes both along.
    const auto makeRow = [](QLabel* label, NoteField* field) {
        auto* row = new QWidget();
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(label, 0, Qt::AlignTop);
        rowLayout->addWidget(field, 1);
        return row;
    };

    for (const Field fieldId : kFields) {
        auto* noteField = new NoteField(fieldId == Field::generalNotes ? 3 : 1);
        noteField->setObjectName(u"note_"_s + QString::number(static_cast<int>(fieldId)));
        // Stored by the value of the enumeration, which is how field() looks it up, and not by the
        // place in kFields.
        m_fixed.at(static_cast<std::size_t>(fieldId)) = noteField;
        // The reported text is not needed, as _onFieldChanged reads the fixed fields again.
        connect(noteField, &NoteField::edited, this, [this] { _onFieldChanged(); });
        // The caption and the still empty position layout enter the column before the row of the
        // general notes, so rows added later appear between "Progression" and "Notes".
        if (fieldId == Field::generalNotes) {
            m_positionCaption = new QLabel(u"Position Notes"_s);
            QFont font = theme.text.labelSmall;
            font.setPixelSize(kCaptionPx);
            font.setWeight(QFont::DemiBold);
            m_positionCaption->setFont(font);
            column->addWidget(m_positionCaption);
            m_positionLayout = new QVBoxLayout();
            m_positionLayout->setContentsMargins(0, 0, 0, 0);
            m_positionLayout->setSpacing(6);
            column->addLayout(m_positionLayout);
        }
        QWidget* row = makeRow(makeLabel(fieldLabel(fieldId), false), noteField);
        column->addWidget(row);
        if (fieldId == Field::runSchemeProtection) {
            m_runSchemeRow = row;
            // Called after the row has its parent, as showing a parentless widget would open a
            // window. In the other modes the field is merely hidden: load still fills it and
            // _onFieldChanged still reads it, so a play's text for it isn't lost when other notes
            // are edited.
            row->setVisible(mode == AppMode::tackle);
        }
    }
    m_body->setWidget(m_bodyContent);
    // The body lies on the surface colour (applyThemeColors).
    m_bodyContent->setAutoFillBackground(true);
    m_body->hide();
    layout->addWidget(m_body);

    // The one place the drawer listens to the editing state.
    connect(&editor, &PlayEditor::changed, this, &PlayNotesDrawer::onPlayChanged);
    applyThemeColors();
    setExpanded(false);
    // Loads the play that is open already, as the signal tells only of later changes. The fields,
    // the caption and the position layout must exist by now.
    onPlayChanged();
}

QString PlayNotesDrawer::fieldLabel(Field field)
{
    switch (field) {
    case Field::conceptFamily:
        return u"Concept/Family"_s;
    case Field::formation:
        return u"Formation"_s;
    case Field::shiftMotion:
        return u"Shift/Motion"_s;
    case Field::runSchemeProtection:
        return u"Run Scheme/Pass Pro"_s;
    case Field::progression:
        return u"Progression"_s;
    case Field::generalNotes:
        return u"Notes"_s;
    }
    return {};
}

// Does its work even when the state stays the same: the constructor relies on that to give the
// closed header its icon.
void PlayNotesDrawer::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_header->setIconName(expanded ? u"expand_more"_s : u"expand_less"_s);
    m_body->setVisible(expanded);
    updateBodyHeight();
}

QStringList PlayNotesDrawer::rowLabels() const
{
    // Read from the layout, top to bottom: each row is a label beside its field.
    QStringList labels;
    const auto addRow = [&labels](const QWidget* row) {
        // isHidden tells whether the row itself was hidden, whereas isVisible would be false for
        // every row while the body is closed.
        if (row != nullptr && !row->isHidden()) {
            if (const auto* label = row->findChild<QLabel*>()) {
                labels.append(label->text());
            }
        }
    };
    QLayout* column = m_bodyContent->layout();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        // The nested layout is the one of the position rows. Their labels carry the indent they
        // are drawn with, so a quarterback's row gives "  QB".
        if (item->layout() != nullptr) {
            for (int j = 0; j < item->layout()->count(); ++j) {
                addRow(item->layout()->itemAt(j)->widget());
            }
        } else if (item->widget() != m_positionCaption) {
            addRow(item->widget());
        }
    }
    return labels;
}

void PlayNotesDrawer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before the constructor has made the body. Colouring sets
    // palettes on children only, so it doesn't raise this event on the drawer again.
    if (event->type() == QEvent::PaletteChange && m_bodyContent != nullptr) {
        applyThemeColors();
    }
}

void PlayNotesDrawer::applyThemeColors()
{
    const ColorScheme& colors = AppTheme::of(this).colors;
    QPalette surface = m_bodyContent->palette();
    surface.setColor(QPalette::Window, colors.surface);
    surface.setColor(QPalette::WindowText, colors.onSurface);
    surface.setColor(QPalette::Text, colors.onSurface);
    m_bodyContent->setPalette(surface);
    // The caption sets its own text colour, which takes precedence over the one it would inherit
    // from the body.
    QPalette muted = m_positionCaption->palette();
    muted.setColor(QPalette::WindowText, colors.onSurfaceVariant);
    m_positionCaption->setPalette(muted);
}

void PlayNotesDrawer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTheme& theme = AppTheme::of(this);
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight), theme.colors.surfaceContainerLow);
    // Painted after the header's background, which would otherwise cover it.
    painter.fillRect(QRect(0, 0, width(), 1), theme.colors.outlineVariant);
}

// Without an open play the notes and the player list are empty, which clears the fields and
// removes the position rows.
void PlayNotesDrawer::onPlayChanged()
{
    const std::optional<Play>& play = m_editor.currentPlay();
    PlayNotes notes = play ? play->notes : PlayNotes();
    const QList<Player> listed = PlayNotesRules::sortedOffensePlayers(play ? play->players : QList<Player>(), m_mode);

    std::optional<QMap<QString, QString>> carried;
    // Keys are compared within one play only. After a switch m_lastKeys still describes the
    // previous play, and its names say nothing about renames in this one.
    if (play && play->id == m_lastPlayId) {
        carried = PlayNotesRules::carryRenamedNotes(m_lastKeys, listed, notes.positionNotes);
    }
    // Both are brought up to date before setNotes below. Should that notify at once, the nested
    // call finds old and new keys equal, moves nothing and so doesn't write again.
    m_lastPlayId = play ? play->id : QString();
    m_lastKeys = PlayNotesRules::keysById(listed);
    if (carried) {
        notes.positionNotes = *carried;
    }
    load(notes, listed);
    if (carried) {
        // The moved note is the play's at once, not only at the next keystroke.
        m_lastNotes = notes;
        m_editor.setNotes(notes);
    }
}

void PlayNotesDrawer::load(const PlayNotes& notes, const QList<Player>& listed)
{
    // Set first, because the position rows, and later _onFieldChanged, work from this list.
    m_listed = listed;
    // An empty m_lastNotes differs from any notes, so the first load fills every field. With equal
    // notes the fixed fields are left alone, but the position rows are still synced, as the
    // players may have changed.
    if (m_lastNotes != notes) {
        PlayNotes source = notes;
        for (const Field fieldId : kFields) {
            field(fieldId)->setTextKeepingSelection(fixedText(source, fieldId));
        }
        _syncPositionCtrls(notes);
        m_lastNotes = notes;
    } else {
        _syncPositionCtrls(notes);
    }
}

// Rebuilds the shared texts for the listed keys, then the rows, then the texts in the rows. The
// rows must come before their texts, so that each listed key has its field by then.
void PlayNotesDrawer::_syncPositionCtrls(const PlayNotes& notes)
{
    QSet<QString> listedKeys;
    for (const Player& player : m_listed) {
        listedKeys.insert(PlayNotesRules::playerKey(player));
    }
    for (auto it = m_positionTexts.begin(); it != m_positionTexts.end();) {
        it = listedKeys.contains(it.key()) ? std::next(it) : m_positionTexts.erase(it);
    }
    for (const Player& player : m_listed) {
        const QString key = PlayNotesRules::playerKey(player);
        // A key without a note gets an empty text, which also clears a field whose note was
        // removed. Players sharing a key insert the same value twice.
        m_positionTexts.insert(key, notes.positionNotes.value(key));
    }
    syncPositionRows();
    for (const PositionRow& row : m_positionRows) {
        row.field->setTextKeepingSelection(m_positionTexts.value(row.key));
    }
}

// Matches the rows to the listed keys, in order and with repeats. With rows QB, X, Z and players
// QB, Y, Z, the rows QB and Z are reused, a row is made for Y, and X is left in the pool and
// deleted.
void PlayNotesDrawer::syncPositionRows()
{
    QStringList keys;
    for (const Player& player : m_listed) {
        keys.append(PlayNotesRules::playerKey(player));
    }
    QStringList shown;
    for (const PositionRow& row : m_positionRows) {
        shown.append(row.key);
    }
    m_positionCaption->setVisible(!keys.isEmpty());
    if (keys == shown) {
        // The same rows (a player moved, a tool changed): nothing to rearrange.
        return;
    }
    // Rows of keys still listed are kept (with their fields, caret and focus); the others go.
    QHash<QString, QList<PositionRow>> pool;
    for (const PositionRow& row : m_positionRows) {
        pool[row.key].append(row);
        // This takes the row out of the layout only. It stays a child of the body, so a field
        // being typed in keeps the focus while the rows are reordered.
        m_positionLayout->removeWidget(row.label->parentWidget());
    }
    QList<PositionRow> rows;
    for (const Player& player : m_listed) {
        const QString key = PlayNotesRules::playerKey(player);
        // A list for each key, because players may share one: two players "X" take one spare row
        // each, in the order shown before.
        QList<PositionRow>& spare = pool[key];
        if (!spare.isEmpty()) {
            rows.append(spare.takeFirst());
            continue;
        }
        PositionRow row;
        row.key = key;
        row.label = new QLabel(u"  "_s + key);
        QFont font = AppTheme::of(this).text.bodySmall;
        font.setPixelSize(kLabelPx);
        font.setWeight(QFont::DemiBold);
        row.label->setFont(font);
        row.label->setFixedWidth(kLabelWidth);
        row.label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row.label->setContentsMargins(0, 7, 0, 0);
        row.field = new NoteField(PlayNotesRules::positionLines(key));
        row.field->setObjectName(u"position_"_s + key);
        row.field->setTextKeepingSelection(m_positionTexts.value(key));
        NoteField* field = row.field;
        // The field is passed along so that onPositionEdited can tell the row being typed in from
        // the others of the same key.
        connect(field, &NoteField::edited, this, [this, key, field](const QString& text) { onPositionEdited(key, field, text); });
        auto* widget = new QWidget();
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Makes the row widget the label's parent, which the label->parentWidget() calls in this
        // method depend on.
        layout->addWidget(row.label, 0, Qt::AlignTop);
        layout->addWidget(row.field, 1);
        rows.append(row);
    }
    for (const QList<PositionRow>& spare : std::as_const(pool)) {
        for (const PositionRow& row : spare) {
            QWidget* widget = row.label->parentWidget();
            widget->hide();
            // Leaves the body at once, so the height computed below doesn't count it. The deletion
            // waits for the event loop, since an edit in this very field may have led here.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    m_positionRows = rows;
    for (const PositionRow& row : m_positionRows) {
        QWidget* widget = row.label->parentWidget();
        m_positionLayout->addWidget(widget);
        // A widget added to a parent already on screen stays hidden until shown, and a layout
        // gives hidden widgets no room, so this comes before updateBodyHeight.
        widget->show();
    }
    updateTabOrder();
    updateBodyHeight();
}

// Two players labelled "X" have two rows and one note: text typed in one is copied to the other.
// Setting a text doesn't emit edited(), so the copy doesn't come back here.
void PlayNotesDrawer::onPositionEdited(const QString& key, NoteField* source, const QString& text)
{
    m_positionTexts.insert(key, text);
    for (const PositionRow& row : m_positionRows) {
        if (row.key == key && row.field != source) {
            row.field->setTextKeepingSelection(text);
        }
    }
    _onFieldChanged();
}

void PlayNotesDrawer::_onFieldChanged()
{
    PlayNotes notes;
    for (const Field fieldId : kFields) {
        fixedText(notes, fieldId) = field(fieldId)->text();
    }
    // Only listed keys are gathered, so a note kept under a key no player has any more is dropped
    // from the play with this write.
    notes.positionNotes = PlayNotesRules::positionNotes(m_listed, [this](const QString& key) { return m_positionTexts.value(key); });
    // Must precede setNotes: load then finds the returning notes equal and leaves the fixed fields
    // untouched.
    m_lastNotes = notes;
    m_editor.setNotes(notes);
}

// Builds the chain header, fixed fields, position rows, general notes. setTabOrder links one pair
// at a time, so the pairs run from front to back. It needs its widgets in one window, which is why
// syncPositionRows calls this after placing the rows.
void PlayNotesDrawer::updateTabOrder()
{
    QList<QWidget*> chain;
    for (const Field fieldId : kFields) {
        if (fieldId == Field::generalNotes) {
            for (const PositionRow& row : m_positionRows) {
                chain.append(row.field->editor());
            }
        }
        chain.append(field(fieldId)->editor());
    }
    QWidget::setTabOrder(m_header, chain.constFirst());
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    }
}

void PlayNotesDrawer::updateBodyHeight()
{
    if (m_bodyContent == nullptr) {
        return;
    }
    m_bodyContent->adjustSize();
    const int content = m_bodyContent->sizeHint().height();
    // Content of 200 pixels gives a body of 200; content of 350 gives 280, and the rest scrolls.
    m_body->setFixedHeight(std::min(content, kMaxBodyHeight));
}
