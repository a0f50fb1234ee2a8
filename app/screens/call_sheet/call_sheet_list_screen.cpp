/*
 * Shows a team's call sheets as cards that follow a list model. The first show event makes the
 * controller, whose model and state drive what is painted: a change in the model runs
 * rebuildCards, which matches cards to rows and then calls refresh, while a state change calls
 * refresh alone to pick the page. Taps go back to the controller by sheet id, and its
 * navigationRequested signal ends in openEditor. The prompts belong to the screen and the
 * controller only points to them, which fixes the order of destruction.
 */
#include "call_sheet_list_screen.h"

#include <app/controllers/call_sheet/call_sheet_list_controller.h>
#include <app/controllers/call_sheet/call_sheets_model.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_scope.h>
#include <app/screens/call_sheet/call_sheet_editor_screen.h>
#include <app/screens/call_sheet/call_sheet_list_dialogs.h>
#include <app/screens/call_sheet/sheet_card.h>
#include <app/services/call_sheet_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/view_task.h>

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

QLabel* callSheetListLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

CallSheetListScreen::CallSheetListScreen(QString mode, std::shared_ptr<PrintService> print, QWidget* parent)
    : QWidget(parent), m_mode(std::move(mode)), m_print(std::move(print))
{
    setObjectName(u"CallSheetListScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBar = new AppTopBar(u"Call Sheets"_s, this);
    m_topBar->setBackVisible(true);
    layout->addWidget(m_topBar);

    const AppTheme& theme = AppTheme::of(this);
    m_body = new QStackedWidget(this);
    m_loading = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_loading);

    m_message = callSheetListLabel(QString(), theme.text.bodyLarge, m_body);
    m_message->setObjectName(u"callSheetsMessage"_s);
    m_message->setContentsMargins(32, 32, 32, 32);
    m_body->addWidget(m_message);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(u"callSheetsEmpty"_s);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->addStretch();
    // Its picture is drawn in the window's theme once the screen is shown (refresh).
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setObjectName(u"callSheetsEmptyIcon"_s);
    m_emptyIcon->setFixedSize(72, 72);
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    empty->addWidget(callSheetListLabel(u"No call sheets yet"_s, theme.text.titleLarge, m_empty));
    empty->addWidget(
        callSheetListLabel(u"Create one from a template, then fill in your plays."_s, theme.text.bodyMedium, m_empty));
    empty->addStretch();
    m_body->addWidget(m_empty);

    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listPage = scroll;
    auto* list = new QWidget();
    m_cardsLayout = new QVBoxLayout(list);
    // The bottom margin lets the last card scroll clear of the floating button: the button ends 24
    // above the edge, so 88 leaves 64 for its height.
    m_cardsLayout->setContentsMargins(12, 12, 12, 88);
    m_cardsLayout->setSpacing(8);
    // This stretch stays the last item for good; it pushes the cards to the top, and rebuildCards
    // counts on it.
    m_cardsLayout->addStretch(1);
    scroll->setWidget(list);
    m_body->addWidget(m_listPage);
    layout->addWidget(m_body, 1);

    // Kept out of the layout, since placeButton floats it over the body. It is hidden until attach
    // binds it to the "newSheet" command, and no code in this class shows it directly.
    m_newSheet = new AppButton(QString(), AppButton::Variant::filled, this);
    m_newSheet->setObjectName(u"newCallSheet"_s);
    m_newSheet->hide();
}

// Deletes the controller while m_dialogs still exists; left to its QObject parent it would go only
// after the members, and hold a dangling prompts pointer until then.
CallSheetListScreen::~CallSheetListScreen()
{
    delete m_controller;
    m_controller = nullptr;
}

// Reads the layout rather than the child widgets, so cards already dropped but awaiting deletion
// are not listed. The stretch has no widget and fails the cast.
QList<SheetCard*> CallSheetListScreen::cards() const
{
    QList<SheetCard*> cards;
    for (int i = 0; i < m_cardsLayout->count(); ++i) {
        if (auto* card = qobject_cast<SheetCard*>(m_cardsLayout->itemAt(i)->widget())) {
            cards.append(card);
        }
    }
    return cards;
}

QString CallSheetListScreen::bodyPage() const
{
    QWidget* current = m_body->currentWidget();
    if (current == m_loading) {
        return u"loading"_s;
    }
    if (current == m_message) {
        return u"message"_s;
    }
    return current == m_empty ? u"empty"_s : u"list"_s;
}

void CallSheetListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void CallSheetListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

// Puts the button at its preferred size in the bottom right corner, 24 from both edges: in a 400
// by 800 screen a 160 by 48 button lands at x 216, y 728. raise keeps it above the body, its
// sibling.
void CallSheetListScreen::placeButton()
{
    const QSize size = m_newSheet->sizeHint();
    m_newSheet->setGeometry(width() - size.width() - 24, height() - size.height() - 24, size.width(), size.height());
    m_newSheet->raise();
}

void CallSheetListScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    CallSheetListController::Dependencies dependencies;
    dependencies.mode = m_mode;
    if (FilmScope* scope = FilmScope::of(this)) {
        dependencies.teams = scope->teams();
        dependencies.service = scope->callSheets();
    }
    // Copied before dependencies is moved into the controller, so that the dialogs use the same
    // service.
    const std::shared_ptr<CallSheetService> sheets = dependencies.service;
    QPointer<CallSheetListScreen> self(this);
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new CallSheetListController(std::move(dependencies), this);
    m_dialogs = std::make_unique<CallSheetListDialogs>(this, m_mode, sheets);
    m_controller->setPrompts(m_dialogs.get());
    bindScreenMessages(this, m_controller);
    bindCommand(m_newSheet, m_controller->command(u"newSheet"_s));

    CallSheetsModel* model = m_controller->sheets();
    // These two signals share one member-pointer type and fit one loop; rowsMoved takes other
    // arguments and is connected apart.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, &CallSheetListScreen::rebuildCards);
    }
    connect(model, &QAbstractItemModel::rowsMoved, this, &CallSheetListScreen::rebuildCards);
    connect(model, &QAbstractItemModel::modelReset, this, &CallSheetListScreen::rebuildCards);
    connect(model, &QAbstractItemModel::dataChanged, this, &CallSheetListScreen::rebuildCards);
    connect(m_controller, &CallSheetListController::stateChanged, this, &CallSheetListScreen::refresh);
    connect(m_controller, &CallSheetListController::navigationRequested, this, &CallSheetListScreen::openEditor);
    m_controller->start();
    refresh();
    placeButton();
}

// Brings the cards in line with the model after a change. With cards A and B and rows A and C, the
// layout is emptied down to its stretch, A is reused at 0, C is made at 1, and B, left over in
// m_cards, is dropped. Reuse keeps the widget and its connections, so only its texts are set
// again.
void CallSheetListScreen::rebuildCards()
{
    CallSheetsModel* model = m_controller->sheets();
    QHash<QString, QPointer<SheetCard>> kept;
    // Cards follow their sheets: one per row, in the model's order, reused by sheet id.
    while (m_cardsLayout->count() > 1) {
        // Deletes the layout item only; the card stays alive as a child of the list widget.
        delete m_cardsLayout->takeAt(0);
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        const QString id = model->data(index, CallSheetsModel::IdRole).toString();
        SheetCard* card = m_cards.value(id);
        if (card == nullptr) {
            card = new SheetCard(id, m_cardsLayout->parentWidget());
            QPointer<CallSheetListController> controller = m_controller;
            connect(card, &SheetCard::tapped, this, [controller, id] {
                if (controller) {
                    controller->openSheet(id);
                }
            });
            connect(card, &SheetCard::optionsRequested, this, [controller, id] {
                if (controller) {
                    controller->showOptions(id);
                }
            });
        }
        card->setTexts(model->data(index, Qt::DisplayRole).toString(),
                       model->data(index, CallSheetsModel::SubtitleRole).toString());
        m_cardsLayout->insertWidget(row, card);
        card->show();
        kept.insert(id, card);
        m_cards.remove(id);
    }
    for (const QPointer<SheetCard>& gone : std::as_const(m_cards)) {
        if (gone) {
            gone->hide();
            // deleteLater lets a card finish an event it may be handling; hide takes it off the
            // screen at once.
            gone->deleteLater();
        }
    }
    m_cards = kept;
    // The row count decides between the empty page and the list, so the page is picked again.
    refresh();
}

void CallSheetListScreen::refresh()
{
    using TeamState = CallSheetListController::TeamState;
    using SheetsState = CallSheetListController::SheetsState;
    placeButton();
    m_emptyIcon->setPixmap(
        MaterialIcons::pixmap(u"grid_on"_s, AppTheme::withOpacity(AppTheme::of(this).colors.onSurface, 0.4), 72));
    switch (m_controller->teamState()) {
    case TeamState::resolving:
        m_body->setCurrentWidget(m_loading);
        return;
    case TeamState::failed:
        m_message->setText(QString::fromUtf16(CallSheetListController::kOpenFailed));
        m_body->setCurrentWidget(m_message);
        return;
    case TeamState::resolved:
        break;
    }
    // Reached only with a resolved team; before that the state of the sheets is not looked at.
    switch (m_controller->sheetsState()) {
    case SheetsState::loading:
        m_body->setCurrentWidget(m_loading);
        break;
    case SheetsState::failed:
        m_message->setText(QString::fromUtf16(CallSheetListController::kLoadFailed));
        m_body->setCurrentWidget(m_message);
        break;
    case SheetsState::loaded:
        m_body->setCurrentWidget(m_controller->sheets()->rowCount() == 0 ? m_empty : m_listPage);
        break;
    }
}

// Does nothing without a Navigator, and makes the editor only once one is found. The push is a
// task that this slot can't await, so detachViewTask takes it with the start of an error message.
void CallSheetListScreen::openEditor(const CallSheetEditorRoute& route)
{
    if (Navigator* navigator = Navigator::of(this)) {
        detachViewTask(this, navigator->push(new CallSheetEditorScreen(route.teamId, route.sheetId, m_print)),
                       u"Couldn't open: "_s);
    }
}
