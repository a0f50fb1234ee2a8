/*
 * Lets the user tick plays in a searchable list and answers the ticked ids. The choice lives in
 * m_checked and the search in m_search and m_searchOpen; the check boxes, header and Add button
 * merely mirror them. Each action changes that state and then runs refresh(), which brings the
 * widgets back in line with it. ask() wraps the whole exchange: it opens the sheet, waits, and
 * turns the result into a list or nothing.
 */
#include "add_plays_sheet.h"

#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AddPlaysSheet::AddPlaysSheet(const QList<Play>& candidates, QWidget* parent)
    : BottomSheet(nullptr, parent), m_candidates(candidates)
{
    setObjectName(u"addPlaysSheet"_s);
    setSnapFractions({0.6, 0.9});
    const AppTheme& theme = AppTheme::of(this);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);

    auto* headerRow = new QHBoxLayout();
    m_header = new QStackedWidget();
    auto* closed = new QWidget();
    auto* closedRow = new QHBoxLayout(closed);
    closedRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(u"Add Plays"_s);
    QFont bold = theme.text.titleLarge;
    bold.setBold(true);
    title->setFont(bold);
    auto* search = new AppIconButton(u"search"_s, u"Search plays"_s);
    search->setObjectName(u"addPlaysSearch"_s);
    closedRow->addWidget(title, 1);
    closedRow->addWidget(search);
    auto* open = new QWidget();
    auto* openRow = new QHBoxLayout(open);
    openRow->setContentsMargins(0, 0, 0, 0);
    auto* close = new AppIconButton(u"close"_s, u"Close search"_s);
    close->setObjectName(u"addPlaysSearchClose"_s);
    m_searchField = new AppTextField();
    m_searchField->setHint(u"Search plays..."_s);
    m_clear = new AppIconButton(u"clear"_s, u"Clear"_s);
    m_clear->setObjectName(u"addPlaysSearchClear"_s);
    openRow->addWidget(close);
    openRow->addWidget(m_searchField, 1);
    openRow->addWidget(m_clear);
    // The order of the two pages is fixed by refresh(), which shows index 0 for the title and
    // index 1 for the search field.
    m_header->addWidget(closed);
    m_header->addWidget(open);
    m_add = new AppButton(QString(), AppButton::Variant::text);
    m_add->setObjectName(u"addPlaysAdd"_s);
    headerRow->addWidget(m_header, 1);
    headerRow->addWidget(m_add);
    column->addLayout(headerRow);

    auto* divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget();
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    // One row is appended for each candidate, in the same order, because refresh() pairs m_rows
    // with m_candidates by index. A filter or sort added to this loop would tick and hide the
    // wrong rows.
    for (const Play& play : m_candidates) {
        auto* row = new AppCheckbox(play.name, list);
        row->setObjectName(u"addPlaysRow_"_s + play.id);
        const QString id = play.id;
        connect(row, &QAbstractButton::toggled, this, [this, id](bool checked) { setPlayChecked(id, checked); });
        listColumn->addWidget(row);
        m_rows.append(row);
    }
    m_noMatch = new QLabel(list);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setWordWrap(true);
    listColumn->addWidget(m_noMatch);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    // The list lies on the panel's own colour.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    setContent(content);

    connect(search, &QAbstractButton::clicked, this, &AddPlaysSheet::openSearch);
    connect(close, &QAbstractButton::clicked, this, &AddPlaysSheet::closeSearch);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { setSearchText(QString()); });
    // Text typed by the user differs from m_search and is taken over; text that setSearchText()
    // wrote into the field already equals it and stops here, so the two do not call each other in
    // a circle.
    connect(m_searchField, &AppTextField::textChanged, this, [this](const QString& text) {
        if (text != m_search) {
            setSearchText(text);
        }
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (!m_checked.isEmpty()) {
            finish(QVariant(m_checked));
        }
    });
    // Sets the starting state: title page, all rows shown, "Add (0)" disabled.
    refresh();
}

// Keeps m_checked free of duplicates and in checking order. Ticking A, then B, then clearing A and
// ticking it again gives B, A, since a cleared id loses its place.
void AddPlaysSheet::setPlayChecked(const QString& playId, bool checked)
{
    if (checked && !m_checked.contains(playId)) {
        m_checked.append(playId);
    } else if (!checked) {
        m_checked.removeAll(playId);
    }
    refresh();
}

void AddPlaysSheet::openSearch()
{
    m_searchOpen = true;
    // The search page is made current before the focus is requested, so that the focus goes to a
    // field that is showing.
    refresh();
    m_searchField->setFocus();
}

// Closing also empties the search, otherwise the list would stay filtered with no field to show
// why. The ticks are kept.
void AddPlaysSheet::closeSearch()
{
    m_searchOpen = false;
    setSearchText(QString());
}

void AddPlaysSheet::setSearchText(const QString& text)
{
    // m_search is stored before the field is written, because the field's textChanged handler
    // compares against it.
    m_search = text;
    if (m_searchField->text() != text) {
        m_searchField->setText(text);
    }
    refresh();
}

QList<AppCheckbox*> AddPlaysSheet::visibleRows() const
{
    QList<AppCheckbox*> rows;
    for (AppCheckbox* row : m_rows) {
        // isHidden() tells only whether the row itself was hidden, here by the search. isVisible()
        // would also be false for every row while the sheet is not on screen.
        if (!row->isHidden()) {
            rows.append(row);
        }
    }
    return rows;
}

// Derives every changing part of the sheet from the stored state, so it can run at any time and
// any number of times.
void AddPlaysSheet::refresh()
{
    m_header->setCurrentIndex(m_searchOpen ? 1 : 0);
    m_clear->setVisible(!m_search.isEmpty());
    const QString needle = m_search.toLower();
    bool any = false;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Play& play = m_candidates.at(i);
        // The match ignores case and may lie anywhere in the name: "zone" finds "Red Zone". An
        // empty search is contained in every name and so shows all rows.
        const bool shown = play.name.toLower().contains(needle);
        m_rows.at(i)->setVisible(shown);
        // setChecked() would emit toggled, which leads to setPlayChecked() and back into this
        // method in the middle of the loop. The block lasts for this row's turn only, so the
        // user's own clicks still report.
        const QSignalBlocker quiet(m_rows.at(i));
        m_rows.at(i)->setChecked(m_checked.contains(play.id));
        any = any || shown;
    }
    m_noMatch->setVisible(!any);
    m_noMatch->setText(u"No plays match \""_s + m_search + u"\""_s);
    m_add->setText(u"Add ("_s + QString::number(m_checked.size()) + u")"_s);
    m_add->setEnabled(!m_checked.isEmpty());
}

QCoro::Task<std::optional<QStringList>> AddPlaysSheet::ask(QWidget* context, QList<Play> candidates)
{
    auto* sheet = new AddPlaysSheet(candidates);
    const QVariant result = co_await sheet->open(context);
    // An invalid result means that the sheet was closed without adding. The Add handler finishes
    // only with a filled list, so a list answered from it holds at least one id.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toStringList();
}
