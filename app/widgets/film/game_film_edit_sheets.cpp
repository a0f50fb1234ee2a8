/*
 * Asks the editing questions of the game film screen in dialogs and bottom sheets. The two
 * functions that ask for an answer are coroutines: they build the content, wait for the dialog or
 * sheet to close, and turn the QVariant it closed with into a typed optional, where a value of
 * another type means no answer. The side-and-down content closes its own sheet with its choice.
 * The deleted plays sheet answers nothing: its buttons act on the controller at once, and the
 * controller's change signal brings the list up to date.
 */
#include "game_film_edit_sheets.h"

#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/game_film_rules.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/film/film_sheet_support.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/side_segment.h>

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Each string serves as the segment's label, as the end of its object name and as the value
// answered in the choice, so changing one changes all three.
const QStringList kSides{u"O"_s, u"D"_s, u"ST"_s};
// Indexed by down minus one: the button for down 3 reads entry 2, "3rd".
const QStringList kDownLabels{u"1st"_s, u"2nd"_s, u"3rd"_s, u"4th"_s};

// The counting described here is not done by this widget, so the wording has to be kept in step
// with the rules that do it.
QString sideAndDownNote()
{
    return u"Downs count themselves. Set each play's side (O, D or ST): the first offense or defense play after a "
           "special-teams play, or after the other side takes over, is 1st down; each play after it counts up, and "
           "after 4th the count starts over. Tag a play \"Flag\" and the next play repeats its down. Pin a down on "
           "any play to correct the chain — everything after it follows from there — and pin a play to 1st to mark "
           "that the play before it gained a first down."_s;
}

// The content of the side-and-down sheet; it closes its sheet with a SideAndDownChoice.
class SideAndDownContent : public QWidget {
public:
    explicit SideAndDownContent(const SideAndDownSheetData& data)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 8, 20, 20);
        column->setSpacing(10);
        column->addWidget(filmTextLabel(data.title, 17, true, 0.95, this));

        column->addWidget(filmTextLabel(u"Side"_s, 13, true, 0.7, this));
        auto* picker = new QWidget(this);
        picker->setObjectName(u"play-side-picker"_s);
        auto* sides = new QHBoxLayout(picker);
        sides->setContentsMargins(0, 0, 0, 0);
        for (const QString& side : kSides) {
            auto* segment = new SideSegment(side, false, picker);
            segment->setObjectName(u"side-"_s + side);
            // An empty optional equals no string, so a play without a side leaves all segments
            // unselected.
            const bool selected = data.side == side;
            segment->setSelected(selected);
            connect(segment, &QAbstractButton::clicked, this, [this, side, selected] {
                SideAndDownChoice choice;
                choice.sideChosen = true;
                // Pressing the selected segment clears the side. With "O" set, pressing O answers
                // sideChosen with no side, and pressing D answers sideChosen with "D". The flag is
                // what separates "clear the side" from an answer that is only about the down.
                choice.side = selected ? std::nullopt : std::optional<QString>(side);
                film_sheet::close(this, QVariant::fromValue(choice));
            });
            sides->addWidget(segment);
        }
        sides->addStretch();
        column->addWidget(picker);

        column->addWidget(filmTextLabel(u"Down"_s, 13, true, 0.7, this));
        auto* downs = new QHBoxLayout();
        for (int n = 1; n <= 4; ++n) {
            auto* button = new AppButton(kDownLabels.at(n - 1),
                                         data.pinned == n ? AppButton::Variant::filled : AppButton::Variant::tonal, this);
            button->setObjectName(u"pin-down-%1"_s.arg(n));
            connect(button, &QAbstractButton::clicked, this, [this, n] { closeWithDown(n); });
            downs->addWidget(button);
        }
        downs->addStretch();
        column->addLayout(downs);

        // Tests whether a pin is present, not its number, so the row is highlighted exactly when
        // pinned is empty.
        auto* autoRow = new AppButton(u"Auto — "_s + data.autoSubtitle,
                                      data.pinned ? AppButton::Variant::text : AppButton::Variant::tonal, this);
        autoRow->setObjectName(u"pin-down-auto"_s);
        connect(autoRow, &QAbstractButton::clicked, this, [this] { closeWithDown(0); });
        column->addWidget(autoRow, 0, Qt::AlignLeft);

        QLabel* note = filmTextLabel(sideAndDownNote(), 12, false, 0.6, this);
        note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(note);
    }

private:
    // Answers with a down alone: 1 to 4 pins it, 0 returns the play to automatic counting.
    // sideChosen stays false, which tells the caller to leave the side as it is.
    void closeWithDown(int n)
    {
        SideAndDownChoice choice;
        choice.down = n;
        film_sheet::close(this, QVariant::fromValue(choice));
    }
};

// Falls back to the cut's times when the name is empty or only spaces; otherwise the name is shown
// without its outer spaces.
QString deletedTitle(const FilmCut& cut)
{
    const QString name = cut.name.trimmed();
    return name.isEmpty() ? formatCutTime(cut.startSec) + u" – "_s + formatCutTime(cut.endSec) : name;
}

// Gives the times first and then each tag's label, all parted by the same dot: a cut with two tags
// reads "start – end · first · second", and one without tags just "start – end".
QString deletedSubtitle(const FilmCut& cut, const QHash<QString, QString>& labels)
{
    QString text = formatCutTime(cut.startSec) + u" – "_s + formatCutTime(cut.endSec);
    if (!cut.tags.isEmpty()) {
        QStringList names;
        for (const QString& tag : cut.tags) {
            names.append(gameFilmTagLabel(tag, labels));
        }
        text += u" · "_s + names.join(u" · "_s);
    }
    return text;
}

} // namespace

QCoro::Task<std::optional<QString>> showRenamePlayDialog(QWidget* context, QString current)
{
    auto* dialog = new AppDialog(u"Rename play"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"rename-field"_s);
    field->setText(current);
    dialog->setContent(field);
    dialog->setActionText(u"Save"_s);
    // The text is answered as typed, without trimming, so a caller that doesn't want outer spaces
    // has to remove them.
    dialog->setResultProvider([field] { return QVariant(field->text()); });
    QObject::connect(field, &AppTextField::submitted, dialog, &AppDialog::accept);
    // Focus and selection wait for the next turn of the event loop, so that they come after the
    // dialog has started to open. With the field as context, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, field, [field] {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
    });
    const QVariant result = co_await dialog->open(context);
    // An emptied field that is saved is still a string and is answered as "", which is distinct
    // from the none of a cancelled dialog.
    if (result.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

QCoro::Task<std::optional<SideAndDownChoice>> showSideAndDownSheet(QWidget* context, SideAndDownSheetData data)
{
    auto* sheet = new BottomSheet(new SideAndDownContent(data));
    sheet->setObjectName(u"side-and-down-sheet"_s);
    const QVariant result = co_await sheet->open(context);
    if (!result.canConvert<SideAndDownChoice>()) {
        co_return std::nullopt;
    }
    co_return result.value<SideAndDownChoice>();
}

DeletedPlaysSheet::DeletedPlaysSheet(GameFilmController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"deleted-plays"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);
    column->addWidget(filmTextLabel(u"Deleted plays"_s, 17, true, 0.95, this));
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
    column->addStretch();
    // rebuild runs only from this signal and from the constructor, so the controller exists
    // whenever it is read there.
    connect(controller, &GameFilmController::stateChanged, this, &DeletedPlaysSheet::rebuild);
    rebuild();
}

// Joins what the rows show (times, tags, name) and the cut's id into one key, and keeps the
// present rows when the key hasn't changed. The controller's signal also comes for changes that
// don't touch the deleted cuts, and those then cost no new widgets. Anything new that a row
// displays has to go into the key too, or its changes won't appear.
void DeletedPlaysSheet::rebuild()
{
    const QList<FilmCut> deleted = m_controller->deletedCuts();
    QStringList ids;
    for (const FilmCut& cut : deleted) {
        ids.append(cut.id + u'|' + deletedSubtitle(cut, m_controller->tagLabels()) + u'|' + cut.name);
    }
    const QString key = ids.join(u'\n');
    // The count check matters for the first build: an empty list gives an empty key, which equals
    // the initial m_shownKey, and without the check "Nothing deleted." would not be added.
    if (key == m_shownKey && m_rows->count() > 0) {
        return;
    }
    m_shownKey = key;
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (deleted.isEmpty()) {
        QLabel* empty = filmTextLabel(u"Nothing deleted."_s, 14, false, 0.6, this);
        empty->setObjectName(u"deleted-empty"_s);
        m_rows->addWidget(empty);
        return;
    }
    for (const FilmCut& cut : deleted) {
        auto* row = new QWidget(this);
        row->setObjectName(u"deleted-"_s + cut.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* icon = new QLabel(row);
        icon->setPixmap(MaterialIcons::pixmap(u"delete"_s, QColor(255, 255, 255, 150), 22));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout();
        QLabel* title = filmTextLabel(deletedTitle(cut), 14, true, 0.95, row);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        texts->addWidget(title);
        QLabel* subtitle = filmTextLabel(deletedSubtitle(cut, m_controller->tagLabels()), 12, false, 0.6, row);
        subtitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        texts->addWidget(subtitle);
        // The stretch gives the texts the spare width, which keeps "Restore" at the row's right
        // edge.
        line->addLayout(texts, 1);
        auto* restore = new AppButton(u"Restore"_s, AppButton::Variant::text, row);
        restore->setObjectName(u"restore-"_s + cut.id);
        // The handler holds a guarded pointer and its own copy of the cut, because the list being
        // walked here is gone by the time the button is pressed.
        QPointer<GameFilmController> controller(m_controller);
        connect(restore, &QAbstractButton::clicked, this, [controller, cut] {
            if (controller) {
                controller->restoreCut(cut);
            }
        });
        line->addWidget(restore);
        m_rows->addWidget(row);
    }
}

QCoro::Task<void> showDeletedPlaysSheet(QWidget* context, GameFilmController* controller)
{
    auto* sheet = new BottomSheet(new DeletedPlaysSheet(controller));
    sheet->setObjectName(u"deleted-plays-sheet"_s);
    co_await sheet->open(context);
}
