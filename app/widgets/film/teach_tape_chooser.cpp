/*
 * Lets the user pick one of several tapes in a bottom sheet. A left click released on a row runs
 * its callback, which emits chosen() with the row's index; chooseTeachTape() has tied that signal
 * to the sheet's finish(), so the index comes back as the sheet's result. The coroutine then looks
 * it up in its own copy of the list.
 */
#include "teach_tape_chooser.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/film/film_text_label.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One tape: icon, title and subtitle, the whole row clickable.
class TeachTapeRow : public QWidget {
public:
    TeachTapeRow(const FilmTape& tape, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 10, 20, 10);
        row->setSpacing(16);
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcons::pixmap(tape.isRecorded() ? u"mic"_s : u"movie"_s,
                                              AppTheme::withOpacity(Qt::white, 0.7), 24));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        for (QLabel* line : {filmTextLabel(tape.displayTitle(), 15, true, 0.95, this),
                             filmTextLabel(teachTapeChoiceSubtitle(tape), 12, false, 0.6, this)}) {
            line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            texts->addWidget(line);
        }
        row->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the row, after dragging off it, chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

QString teachTapeChoiceSubtitle(const FilmTape& tape)
{
    const qsizetype plays = tape.cutIds.size();
    // Only exactly one play takes the singular, so an empty tape reads "0 plays".
    QString text = QString::number(plays) + (plays == 1 ? u" play"_s : u" plays"_s);
    if (tape.isRecorded()) {
        text += u" · recorded"_s;
    }
    return text;
}

TeachTapeChooser::TeachTapeChooser(const QList<FilmTape>& tapes, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    for (int index = 0; index < tapes.size(); ++index) {
        // The index is captured by value and is a position in the list given here. Rows are never
        // reordered, so it stays right as long as the receiver uses the same list.
        auto* row = new TeachTapeRow(tapes.at(index), [this, index] { emit chosen(index); }, this);
        row->setObjectName(u"teach-tape-"_s + tapes.at(index).id);
        column->addWidget(row);
    }
}

// The screen and the list are held by value across the wait; the QPointer turns null if the screen
// is destroyed meanwhile.
QCoro::Task<std::optional<FilmTape>> chooseTeachTape(QPointer<QWidget> screen, QList<FilmTape> tapes)
{
    if (!screen || tapes.isEmpty()) {
        co_return std::nullopt;
    }
    auto* chooser = new TeachTapeChooser(tapes);
    auto* sheet = new BottomSheet(chooser);
    sheet->setObjectName(u"teach-tape-chooser"_s);
    // Connected before the sheet opens, so the first tap already counts.
    QObject::connect(chooser, &TeachTapeChooser::chosen, sheet, [sheet](int index) { sheet->finish(QVariant(index)); });
    const QVariant chosen = co_await sheet->open(screen);
    // The type is checked before the number because toInt() of an empty QVariant is 0, which would
    // choose the first tape. With three tapes, 0 to 2 pass and anything else means no choice.
    if (!screen || chosen.typeId() != QMetaType::Int || chosen.toInt() < 0 || chosen.toInt() >= tapes.size()) {
        co_return std::nullopt;
    }
    co_return tapes.at(chosen.toInt());
}
