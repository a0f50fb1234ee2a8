/*
 * Lets the user pick the play to link to a cut. Typing passes the search text to the prompt's
 * links object, whose choices model feeds the list; its change signal makes refresh() swap between
 * the list and the line that explains an empty one. A click or Enter emits chosen with the play's
 * id, which the coroutine at the end uses to finish the sheet and return the id. The search
 * field's arrow keys are filtered so that they move the list's current row.
 */
#include "play_link_sheet.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/film/film_text_label.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowHeight = 48;
constexpr int kIconSize = 20;

// A play of the picker: a football icon, the play's name ("Untitled play" when it has none) and a
// check on the play linked now; the row under the pointer or the keyboard is tinted.
class PlayLinkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // An option without a width yet falls back to 320; the height is the same for each row, as
        // the list's uniform item sizes require.
        return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppTheme& theme = AppTheme::of(option.widget);
        const QRect row = option.rect;
        // The view uses the same painter for other rows, so the font, pen and render hint are put
        // back by restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool linked = index.data(PlayLinkChoicesModel::LinkedRole).toBool();
        // The keyboard's row is the selected one, so both ways of pointing at a play get the same
        // tint.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            painter->fillRect(row, AppTheme::withOpacity(theme.colors.onSurface, theme.state.hover * 1.5));
        }
        const QColor ink = theme.colors.onSurface;
        const qreal dpr = painter->device()->devicePixelRatioF();
        // The added 1 makes up for the rounding down in QRect::center(): in a row from 0 to 47 the
        // centre is 23, so the icon starts at 14 and leaves 14 pixels above and below.
        painter->drawPixmap(row.left() + 20, row.center().y() - kIconSize / 2 + 1,
                            MaterialIcons::pixmap(u"sports_football"_s, AppTheme::withOpacity(ink, 0.7), kIconSize, dpr));
        QFont font = theme.text.bodyLarge;
        font.setBold(linked);
        painter->setFont(font);
        painter->setPen(ink);
        // Trimmed, so a name made only of spaces also counts as missing.
        QString name = index.data(Qt::DisplayRole).toString().trimmed();
        if (name.isEmpty()) {
            name = u"Untitled play"_s;
        }
        // Room for the check is kept on each row, linked or not, so names are cut off at the same
        // place. A 320-pixel row leaves 320 - 56 - 52 = 212 pixels for the name.
        const QRect text = row.adjusted(20 + kIconSize + 16, 0, -(20 + kIconSize + 12), 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
        if (linked) {
            painter->drawPixmap(row.right() - 20 - kIconSize, row.center().y() - kIconSize / 2 + 1,
                                MaterialIcons::pixmap(u"check"_s, theme.colors.primary, kIconSize, dpr));
        }
        painter->restore();
    }
};

} // namespace

// The prompt is moved into m_prompt, so the body must read the member and not the parameter.
PlayLinkPicker::PlayLinkPicker(PlayLinkPrompt prompt, QWidget* parent) : QWidget(parent), m_prompt(std::move(prompt))
{
    setObjectName(u"play-link-picker"_s);
    // The film screens are dark whatever the window's theme: so is what they open.
    AppTheme::applyTo(this, Brightness::dark);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(4);
    QLabel* title = filmTextLabel(m_prompt.title, 18, true, 1.0, this);
    title->setObjectName(u"play-link-title"_s);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setContentsMargins(20, 0, 20, 0);
    column->addWidget(title);
    QLabel* cut = filmTextLabel(m_prompt.cutText, 13, false, 0.7, this);
    cut->setObjectName(u"play-link-cut"_s);
    cut->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cut->setContentsMargins(20, 0, 20, 4);
    column->addWidget(cut);

    m_search = new AppTextField(QString(), this);
    m_search->setObjectName(u"play-link-search"_s);
    m_search->setLeadingIcon(u"search"_s);
    m_search->setHint(QString::fromUtf16(CutPlayLinks::kSearchHint));
    auto* searchRow = new QVBoxLayout();
    searchRow->setContentsMargins(16, 4, 16, 4);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_list = new QListView(this);
    m_list->setObjectName(u"play-link-list"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setItemDelegate(new PlayLinkDelegate(m_list));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    column->addWidget(m_list, 1);
    m_empty = filmTextLabel(QString(), 14, false, 0.6, this);
    m_empty->setObjectName(u"play-link-empty"_s);
    m_empty->setContentsMargins(20, 24, 20, 24);
    // Given the same stretch as the list because refresh() shows exactly one of the two, which
    // then fills the space.
    column->addWidget(m_empty, 1);

    // The links may be null. The list then has no model, which is why the Enter and arrow handling
    // test for one, and refresh() shows the text for no plays.
    if (CutPlayLinks* links = m_prompt.links) {
        m_list->setModel(links->choices());
        connect(links, &CutPlayLinks::choicesChanged, this, &PlayLinkPicker::refresh);
        connect(m_search, &AppTextField::textChanged, links, &CutPlayLinks::setSearchText);
    }
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        emit chosen(index.data(PlayLinkChoicesModel::IdRole).toString());
    });
    // Enter works without the arrow keys: after typing a search, the first match is taken if no
    // row is current. With no rows at all nothing is emitted.
    connect(m_search, &AppTextField::submitted, this, [this] {
        // The current row, else the first.
        QModelIndex current = m_list->currentIndex();
        if (!current.isValid() && m_list->model() != nullptr) {
            current = m_list->model()->index(0, 0);
        }
        if (current.isValid()) {
            emit chosen(current.data(PlayLinkChoicesModel::IdRole).toString());
        }
    });
    // Up and Down in the search field move along the list.
    m_search->lineEdit()->installEventFilter(this);
    // No change has been signalled yet, so the first choice between list and empty text is made
    // here.
    refresh();
}

// Focus stays in the search field while its Up and Down keys move the list's current row, so
// typing can go on at any time. Other keys pass through to the field.
bool PlayLinkPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search->lineEdit() && event->type() == QEvent::KeyPress && m_list->model() != nullptr) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int rows = m_list->model()->rowCount();
            if (rows > 0) {
                const int at = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
                // With no current row the position is -1, so Down gives 0 and Up gives -2, which
                // is clamped to 0. In a list of five, Down on row 4 stays on row 4; there is no
                // wrapping.
                const int next = std::clamp(key == Qt::Key_Down ? at + 1 : at - 1, 0, rows - 1);
                m_list->setCurrentIndex(m_list->model()->index(next, 0));
            }
            // The arrow keys are consumed even when the list has no rows.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlayLinkPicker::refresh()
{
    // An empty text from the links means there are plays to show, so this one string decides which
    // of the two widgets is visible.
    const QString empty = m_prompt.links ? m_prompt.links->emptyText() : QString::fromUtf16(CutPlayLinks::kNoPlays);
    m_empty->setText(empty);
    m_empty->setVisible(!empty.isEmpty());
    m_list->setVisible(empty.isEmpty());
}

// The parameters are taken by value because the coroutine outlives the call. The screen is a
// QPointer so that its destruction during the wait can be noticed.
QCoro::Task<std::optional<QString>> choosePlayToLink(QPointer<QWidget> screen, PlayLinkPrompt prompt)
{
    if (!screen) {
        co_return std::nullopt;
    }
    auto* picker = new PlayLinkPicker(std::move(prompt));
    auto* sheet = new BottomSheet(picker);
    sheet->setObjectName(u"play-link-sheet"_s);
    sheet->setSnapFractions({0.7, 0.95});
    sheet->setInitialFocus(picker->searchField()->lineEdit());
    // The sheet is the connection's context, so the handler goes when the sheet does. An empty id
    // is ignored and leaves the sheet open.
    QObject::connect(picker, &PlayLinkPicker::chosen, sheet, [sheet](const QString& playId) {
        if (!playId.isEmpty()) {
            sheet->finish(QVariant(playId));
        }
    });
    const QVariant chosen = co_await sheet->open(screen);
    // The screen is tested again after the wait, since it may have been destroyed meanwhile. A
    // result that is not a non-empty string counts as no choice.
    if (!screen || chosen.typeId() != QMetaType::QString || chosen.toString().isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.toString();
}
