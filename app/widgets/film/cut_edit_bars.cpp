/*
 * Builds two rows of editing controls and passes each press on as a signal without acting on it.
 * The way back is setState, which rewrites the whole display from one State, so a caller has to
 * fill in everything each time: a field left out falls back to its default and clears what was
 * shown.
 */
#include "cut_edit_bars.h"

#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/horizontal_scroll_row.h>

#include <QBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

AppButton* compactButton(const QString& text, const QString& key, QWidget* parent)
{
    auto* button = new AppButton(text, AppButton::Variant::text, parent);
    button->setObjectName(key);
    return button;
}

} // namespace

CutEditBars::CutEditBars(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_selection = new QWidget(this);
    m_selection->setObjectName(u"selection-bar"_s);
    auto* row = new QHBoxLayout(m_selection);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_title = filmTextLabel(QString(), 14, true, 0.95, m_selection);
    m_title->setObjectName(u"selection-title"_s);
    m_title->setWordWrap(false);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setMinimumWidth(40);
    // The ignored width keeps a long title from widening the bar. With the only stretch in the
    // row, the label takes what the four buttons leave, and never less than its 40 px minimum.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    AppButton* rename = compactButton(u"Rename"_s, u"sel-rename"_s, m_selection);
    AppButton* tags = compactButton(u"Tags"_s, u"sel-tags"_s, m_selection);
    AppButton* trim = compactButton(u"Trim"_s, u"sel-trim"_s, m_selection);
    AppButton* remove = compactButton(u"Delete"_s, u"sel-delete"_s, m_selection);
    remove->setDestructive(true);
    for (AppButton* button : {rename, tags, trim, remove}) {
        row->addWidget(button);
    }
    connect(rename, &QAbstractButton::clicked, this, &CutEditBars::renameRequested);
    connect(tags, &QAbstractButton::clicked, this, &CutEditBars::tagsRequested);
    connect(trim, &QAbstractButton::clicked, this, &CutEditBars::trimRequested);
    connect(remove, &QAbstractButton::clicked, this, &CutEditBars::deleteRequested);
    column->addWidget(m_selection);

    auto* chainContent = new QWidget();
    auto* chain = new QHBoxLayout(chainContent);
    chain->setContentsMargins(0, 0, 0, 0);
    chain->setSpacing(6);
    m_flag = new AppChip(u"Flag"_s, AppChip::Variant::filter, chainContent);
    m_flag->setObjectName(u"flag-toggle"_s);
    m_flag->setIconName(u"flag"_s);
    // A checkable button flips itself before clicked is sent. The screen therefore has to call
    // setState after flagToggled even if the stored flag stayed the same, or the chip keeps the
    // flipped look.
    m_flag->setCheckable(true);
    // Connected to clicked and not to toggled: setChecked in setState sends toggled too, and each
    // state update would then come back as a user's press.
    connect(m_flag, &QAbstractButton::clicked, this, [this] {
        // The chip shows what is stored, not what a click made of it.
        emit flagToggled();
    });
    chain->addWidget(m_flag);
    m_down = new AppButton(u"Side & down"_s, AppButton::Variant::tonal, chainContent);
    m_down->setObjectName(u"down-chip"_s);
    connect(m_down, &QAbstractButton::clicked, this, &CutEditBars::downRequested);
    chain->addWidget(m_down);
    m_gained = new QLabel(u"1st down gained"_s, chainContent);
    m_gained->setObjectName(u"gained-chip"_s);
    // The background is written as alpha, red, green, blue: 33 hex is 51 of 255, a green at 20 %
    // over whatever lies behind.
    m_gained->setStyleSheet(u"QLabel { background: #3300E676; color: white; border-radius: 8px; padding: 4px 10px; }"_s);
    chain->addWidget(m_gained);
    chain->addStretch();
    auto* chainRow = new HorizontalScrollRow(chainContent, Qt::AlignLeft, this);
    chainRow->setObjectName(u"side-and-down-bar"_s);
    chainRow->setFixedHeight(40);
    column->addWidget(chainRow);
    // Needs all the widgets above, since it writes to each of them; it puts the bars into the
    // state with no cut selected.
    setState({});
}

// Without a selection the first bar disappears, while the second stays in place with its flag and
// down controls disabled, so the strip's lower row does not jump.
void CutEditBars::setState(const State& state)
{
    m_selection->setVisible(state.selected);
    m_title->setText(state.title);
    m_flag->setEnabled(state.selected);
    m_flag->setChecked(state.flagged);
    m_down->setEnabled(state.selected);
    // The neutral label replaces downText when no cut is selected. The icon and variant below
    // follow downKind alone: "derived" gives auto_mode on tonal, and any text other than the two
    // known kinds gives no icon on outlined.
    m_down->setText(state.selected ? state.downText : u"Side & down"_s);
    m_down->setIconName(state.downKind == u"pinned"_s ? u"push_pin"_s
                        : state.downKind == u"derived"_s ? u"auto_mode"_s
                                                         : QString());
    // Pinned stands out, a derived down is dim, no down is plain.
    m_down->setVariant(state.downKind == u"pinned"_s    ? AppButton::Variant::filled
                       : state.downKind == u"derived"_s ? AppButton::Variant::tonal
                                                        : AppButton::Variant::outlined);
    // Both are required, so a `gained` left set without a selection shows nothing.
    m_gained->setVisible(state.selected && state.gained);
}
