/*
 * Shows one call sheet for editing and passes what the user does to a CallSheetEditorController.
 * The constructor only builds empty pages in a stacked widget; the first show event runs attach,
 * which makes the controller and its dialogs, wires the signals and starts it. From then on
 * stateChanged leads to refresh, which picks the page and, on the first loaded state, fills the
 * header and builds the columns. Input goes the other way, through column callbacks, header
 * signals and commands. The controller uses the dialogs by raw pointer, so it has to be deleted
 * before them.
 */
#include "call_sheet_editor_screen.h"

#include <app/controllers/call_sheet/call_sheet_editor_controller.h>
#include <app/providers/film_scope.h>
#include <app/screens/call_sheet/call_sheet_editor_dialogs.h>
#include <app/services/call_sheet_service.h>
#include <app/services/print_service.h>
#include <app/theme/app_theme.h>
#include <app/utils/timer_source.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/call_sheet/call_sheet_column_widget.h>
#include <app/widgets/call_sheet/color_key_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

CallSheetEditorScreen::CallSheetEditorScreen(QString teamId, QString sheetId, std::shared_ptr<PrintService> print,
                                             Options options, QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_sheetId(std::move(sheetId)), m_print(std::move(print)),
      m_options(std::move(options))
{
    setObjectName(u"CallSheetEditorScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBar = new AppTopBar(u"Call Sheet"_s, this);
    m_topBar->setBackVisible(true);
    m_menu = new AppIconButton(u"more_vert"_s, u"More"_s, m_topBar);
    m_menu->setObjectName(u"callSheetMenu"_s);
    m_topBar->addAction(m_menu);
    layout->addWidget(m_topBar);

    m_body = new QStackedWidget(this);
    // The first widget added to a QStackedWidget becomes its current one, so the spinner shows,
    // and bodyPage answers "loading", before there is a controller.
    m_loading = new QWidget(m_body);
    auto* spinner = new QVBoxLayout(m_loading);
    spinner->addStretch();
    spinner->addWidget(new CircularProgressIndicator(40, 4.0, m_loading), 0, Qt::AlignHCenter);
    spinner->addStretch();
    m_body->addWidget(m_loading);
    m_message = new QLabel(m_body);
    m_message->setObjectName(u"callSheetMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(32, 32, 32, 32);
    m_body->addWidget(m_message);

    m_sheetPage = new QWidget(m_body);
    auto* page = new QVBoxLayout(m_sheetPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 8, 12, 4);
    header->setSpacing(12);
    m_opponent = new AppTextField(u"Opponent"_s, m_sheetPage);
    m_opponent->setObjectName(u"opponentField"_s);
    m_week = new AppTextField(u"Week"_s, m_sheetPage);
    m_week->setObjectName(u"weekField"_s);
    m_week->setFixedWidth(110);
    header->addWidget(m_opponent, 1);
    header->addWidget(m_week);
    page->addLayout(header);
    m_keyBar = new ColorKeyBar(m_sheetPage);
    m_keyBar->setObjectName(u"colorKeyBar"_s);
    page->addWidget(m_keyBar);
    auto* divider = new QFrame(m_sheetPage);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    page->addWidget(divider);
    m_scroll = new QScrollArea(m_sheetPage);
    m_scroll->setObjectName(u"columnsArea"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_columnsBox = new QWidget();
    auto* row = new QHBoxLayout(m_columnsBox);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setWidget(m_columnsBox);
    page->addWidget(m_scroll, 1);
    m_body->addWidget(m_sheetPage);
    layout->addWidget(m_body, 1);
}

// The controller is deleted here by hand rather than left to its parent: m_dialogs is destroyed
// right after this body and the child objects only later, in the base destructor, so the
// controller would otherwise outlive the prompts it points to. If the screen was never shown there
// is no controller and nothing to close.
CallSheetEditorScreen::~CallSheetEditorScreen()
{
    if (m_controller != nullptr) {
        // A header change still waiting is saved; the writes outlive the screen.
        m_controller->close();
        delete m_controller;
        m_controller = nullptr;
    }
}

QString CallSheetEditorScreen::bodyPage() const
{
    if (m_body->currentWidget() == m_loading) {
        return u"loading"_s;
    }
    return m_body->currentWidget() == m_message ? u"message"_s : u"sheet"_s;
}

void CallSheetEditorScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

// Called at each show event but does its work only once; a screen hidden and shown again keeps its
// controller, its columns and any typed text. Prompts and connections are in place before start,
// so a signal sent while starting is not lost.
void CallSheetEditorScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    CallSheetEditorController::Dependencies dependencies;
    dependencies.teamId = m_teamId;
    dependencies.sheetId = m_sheetId;
    if (FilmScope* scope = FilmScope::of(this)) {
        dependencies.service = scope->callSheets();
    }
    dependencies.print = m_print;
    // Moved because a unique_ptr can't be copied; m_options.headerTimer is null from here on,
    // which is no loss as this code runs once.
    dependencies.headerTimer = std::move(m_options.headerTimer);
    dependencies.robotoFaces = m_options.robotoFaces;
    QPointer<CallSheetEditorScreen> self(this);
    // Tells whether the screen still exists, not whether it is visible: the QPointer is null once
    // the screen is destroyed, and a hidden screen still answers true.
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new CallSheetEditorController(std::move(dependencies), this);
    m_dialogs = std::make_unique<CallSheetEditorDialogs>(this, m_menu);
    m_controller->setPrompts(m_dialogs.get());
    bindScreenMessages(this, m_controller);
    bindCommand(m_menu, m_controller->command(u"menu"_s));
    m_menu->setIconName(u"more_vert"_s);

    connect(m_controller, &CallSheetEditorController::stateChanged, this, &CallSheetEditorScreen::refresh);
    connect(m_controller, &CallSheetEditorController::columnChanged, this, [this](int column) {
        // The index is checked against the columns built so far: with three of them 0 to 2 pass,
        // and before buildColumns has run none does.
        if (column >= 0 && column < m_columns.size() && m_controller->sheet()) {
            m_columns.at(column)->setSheet(*m_controller->sheet());
        }
    });
    connect(m_controller, &CallSheetEditorController::colorKeyChanged, this, [this] {
        if (!m_controller->sheet()) {
            return;
        }
        m_keyBar->setColorKey(m_controller->sheet()->colorKey);
        for (CallSheetColumnWidget* column : std::as_const(m_columns)) {
            column->setSheet(*m_controller->sheet());
        }
    });
    // Both texts go together whichever field was edited, so the controller gets the whole header
    // each time.
    auto headerEdited = [this] { m_controller->setHeaderTexts(m_opponent->text(), m_week->text()); };
    connect(m_opponent, &AppTextField::textEdited, this, headerEdited);
    connect(m_week, &AppTextField::textEdited, this, headerEdited);
    connect(m_keyBar, &ColorKeyBar::tapped, m_controller->command(u"colors"_s), &QAction::trigger);
    m_controller->start();
    refresh();
}

// Only the loaded state gets past the switch. The code after it dereferences the sheet, so it
// relies on the controller having one in that state.
void CallSheetEditorScreen::refresh()
{
    using LoadState = CallSheetEditorController::LoadState;
    m_topBar->setTitle(m_controller->title());
    switch (m_controller->loadState()) {
    case LoadState::loading:
        m_body->setCurrentWidget(m_loading);
        return;
    case LoadState::failed:
        m_message->setText(QString::fromUtf16(CallSheetEditorController::kOpenFailed));
        m_body->setCurrentWidget(m_message);
        return;
    case LoadState::noTemplate:
        m_message->setText(QString::fromUtf16(CallSheetEditorController::kTemplateUnavailable));
        m_body->setCurrentWidget(m_message);
        return;
    case LoadState::loaded:
        break;
    }
    // The columns double as the mark that the sheet was filled in: later refreshes leave the
    // header fields alone, so text being typed is not overwritten.
    if (m_columns.isEmpty()) {
        m_opponent->setText(m_controller->opponentText());
        m_week->setText(m_controller->weekText());
        buildColumns();
    }
    m_keyBar->setColorKey(m_controller->sheet()->colorKey);
    m_body->setCurrentWidget(m_sheetPage);
}

void CallSheetEditorScreen::buildColumns()
{
    const CallSheetTemplate& sheetTemplate = *m_controller->sheetTemplate();
    // The columns are child widgets and are destroyed after the controller, so the callbacks hold
    // it through a QPointer and a late call does nothing.
    QPointer<CallSheetEditorController> controller = m_controller;
    CallSheetColumnCallbacks callbacks;
    callbacks.onEditSlot = [controller](const QString& key, const std::optional<SlotEntry>&, bool) {
        if (controller) {
            // editSlot gives a task, which a plain callback can't await, so detach takes it over
            // together with the start of an error message. Only the key goes on; the entry and the
            // flag passed in are not used.
            controller->detach(controller->editSlot(key), u"Couldn't edit the play: "_s);
        }
    };
    callbacks.onToggleCalled = [controller](const QString& key) {
        if (controller) {
            controller->toggleCalled(key);
        }
    };
    callbacks.onAddSlot = [controller](int c, int g) {
        if (controller) {
            controller->addSlot(c, g);
        }
    };
    callbacks.onRemoveSlot = [controller](int c, int g) {
        if (controller) {
            controller->removeSlot(c, g);
        }
    };
    callbacks.onRenameLabel = [controller](const QString& key, const QString& current) {
        if (controller) {
            controller->detach(controller->renameLabel(key, current), u"Couldn't rename: "_s);
        }
    };
    callbacks.onReorderSlot = [controller](int c, int g, int from, int to) {
        if (controller) {
            controller->reorderSlot(c, g, from, to);
        }
    };
    auto* row = static_cast<QHBoxLayout*>(m_columnsBox->layout());
    for (int c = 0; c < sheetTemplate.columns.size(); ++c) {
        auto* column = new CallSheetColumnWidget(c, sheetTemplate.columns.at(c), callbacks, m_columnsBox);
        column->setSheet(*m_controller->sheet());
        row->addWidget(column, 0, Qt::AlignTop);
        // Appended in template order, so the position in m_columns equals the column number that
        // columnChanged sends.
        m_columns.append(column);
    }
}
