/*
 * Builds the page on which a tape is edited and ties it to a TapeEditorController. The constructor
 * lays out the fixed widgets; attach() then finds the backend, makes the controller and the list
 * over its rows, and connects both ways. User actions go to the controller as detached tasks, its
 * stateChanged signal comes back to refresh(), which repaints the widgets from the controller's
 * getters, and routes it wants opened come back through open(). Prompts raised by the controller
 * are answered by the nested Dialogs class. Many steps wait on coroutines, so objects that may
 * vanish meanwhile are held in QPointers and checked again afterwards.
 */
#include <app/screens/film/tape_editor_screen.h>

#include <app/models/film/film_status_rgb.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_scope.h>
#include <app/providers/film_record_host.h>
#include <app/providers/provider_registry.h>
#include <app/screens/film/local_take_player_screen.h>
#include <app/screens/film/take_recorder_screen.h>
#include <app/screens/film/tape_player_screen.h>
#include <app/controllers/film/take_upload_rows.h>
#include <app/services/film_service.h>
#include <app/services/film_take_recorder.h>
#include <app/services/film_upload_manager.h>
#include <app/services/local_takes.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/centered_scroll_column.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/designer/note_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/choice_sheet.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/plays_tab.h>
#include <app/widgets/film/tape_editor_list.h>
#include <app/widgets/film/upload_progress_rows.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <platform/log.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEditorMaxWidth = 960;
constexpr int kEditorSideMargin = 16;
constexpr int kListMinHeight = 300;
// Lead-in handed to detachViewTask for every controller action started here, moves and publishing
// as well as opening pages. It is a char16_t array so that it can be constexpr; each use turns it
// into a QString.
constexpr char16_t kEditorOpenFailed[] = u"Couldn't open: ";

// The add-plays page's add: the transaction, then what it came to on the page.
QCoro::Task<void> addPlaysToTapeSection(QPointer<TapeEditorController> editor, QPointer<QWidget> page, QString sectionId,
                               QStringList cutIds)
{
    // The editor is held weakly because the page with the play list calls this later, when the
    // editor may already be gone; then nothing is added.
    if (!editor) {
        co_return;
    }
    // All arguments are taken by value, so they live in the coroutine's own frame while this
    // waits, whatever becomes of the caller's copies.
    const QString message = co_await editor->addPlaysTo(sectionId, cutIds);
    // The page may have been closed during the wait, so it is checked only now. An empty message
    // means there is nothing to tell.
    if (page && !message.isEmpty()) {
        TransientMessageHost::showFor(page, message);
    }
}

// A task that finishes at once with false. It gives the availability check in attach() a value of
// the same type as the host's own task when the host no longer exists.
QCoro::Task<bool> tapeRecordingUnavailable()
{
    co_return false;
}

} // namespace

// The editor's questions: dialogs over the screen and sheets from its bottom edge.
class TapeEditorScreen::Dialogs final : public TapeEditorPrompts {
public:
    // The screen is kept as a QPointer, so a question asked after it has gone gets the declining
    // answer instead of a dangling parent.
    explicit Dialogs(QWidget* screen) : m_screen(screen) {}

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        // Copied into the coroutine's frame: the screen owns this object, so neither may be left
        // by the time the dialog is answered, and nothing after the wait reads a member.
        QPointer<QWidget> screen = m_screen;
        if (!screen) {
            // Without a screen the answer is no, so whatever needed confirming does not go ahead.
            co_return false;
        }
        co_return co_await AppDialog::ask(screen, std::move(prompt));
    }

    QCoro::Task<std::optional<QString>> chooseRow(RowSheetPrompt prompt) override
    {
        QPointer<QWidget> screen = m_screen;
        const std::optional<QString> answer = co_await chooseFromRowSheet(screen, std::move(prompt));
        co_return answer;
    }

    QCoro::Task<std::optional<QString>> askText(TextPrompt prompt) override
    {
        QPointer<QWidget> screen = m_screen;
        if (!screen) {
            co_return std::nullopt;
        }
        auto* dialog = new AppDialog(prompt.title);
        dialog->setObjectName(prompt.name + u"-dialog"_s);
        auto* field = new AppTextField();
        field->setObjectName(prompt.name + u"-field"_s);
        field->setHint(prompt.hint);
        field->setText(prompt.initialText);
        dialog->setContent(field);
        dialog->setActionText(u"Save"_s);
        // The dialog's result is whatever the field holds when the provider runs, not the initial
        // text, wrapped in a QVariant so that the check after the wait can tell it from no answer.
        dialog->setResultProvider([field] { return QVariant(field->text()); });
        QPointer<AppDialog> guard(dialog);
        // Submitting from the field accepts the dialog just as its action would. The guard covers
        // a signal that arrives when the dialog has already been deleted.
        QObject::connect(field, &AppTextField::submitted, dialog, [guard] {
            if (guard) {
                guard->accept();
            }
        });
        const QVariant answer = co_await dialog->open(screen);
        // An invalid variant means that the dialog ended without a text, which callers see as
        // nullopt. An empty string is still a valid QString variant and passes this check.
        if (!answer.isValid() || answer.typeId() != QMetaType::QString) {
            co_return std::nullopt;
        }
        // Outer spaces are dropped: "  Week 3 " comes back as "Week 3", and a field of spaces
        // alone comes back as an empty string, not as nullopt. Callers therefore have to tell the
        // two apart.
        co_return answer.toString().trimmed();
    }

private:
    QPointer<QWidget> m_screen;
};

// Empty dependencies mean that attach() looks everything up in the application once the screen is
// shown.
TapeEditorScreen::TapeEditorScreen(QString teamId, QString tapeId, QWidget* parent)
    : TapeEditorScreen(std::move(teamId), std::move(tapeId), Dependencies{}, parent)
{
}

// Creates every widget except the play list and the upload rows: the list needs the controller's
// rows, and the upload rows wait for a recorded tape. Until attach() has run, the body stays on
// the loading page.
TapeEditorScreen::TapeEditorScreen(QString teamId, QString tapeId, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_tapeId(std::move(tapeId)), m_dependencies(std::move(dependencies))
{
    setObjectName(u"TapeEditorScreen"_s);
    // The parameters were moved into the members above and may be empty by now, so the properties
    // are set from the members.
    setProperty("teamId", m_teamId);
    setProperty("tapeId", m_tapeId);
    const AppTheme& theme = AppTheme::dark();

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(u"Tape"_s, content);
    m_topBar->setBackVisible(true);
    m_preview = new AppIconButton(u"play_circle"_s, u"Preview"_s, content);
    m_preview->setObjectName(u"tape-preview"_s);
    m_preview->setToolTip(u"Preview"_s);
    m_topBar->addAction(m_preview);
    m_menu = new AppIconButton(u"more_vert"_s, u"More"_s, content);
    m_menu->setObjectName(u"tape-menu"_s);
    m_menu->setToolTip(u"More"_s);
    m_topBar->addAction(m_menu);
    column->addWidget(m_topBar);

    m_body = new QStackedWidget(content);
    m_message = filmTextLabel(QString(), 15, false, 0.7, m_body);
    m_message->setObjectName(u"tape-editor-message"_s);
    m_body->addWidget(m_message);
    m_loading = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_loading);

    // The editor: a centred column at most 960 wide with its side margins, on a page that scrolls
    // when the window is too short for the fields, the record card, the upload rows and a list of
    // useful height.
    m_editor = new QWidget(m_body);
    auto* editorLayout = new QVBoxLayout(m_editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    // The side margins are taken off the maximum before it is passed on: 960 - 2 * 16 leaves 928
    // for the fields, and the margins of 16 on each side bring the column back to 960.
    QVBoxLayout* rows =
        addCenteredScrollColumn(m_editor, editorLayout, kEditorMaxWidth - 2 * kEditorSideMargin,
                                QMargins(kEditorSideMargin, 12, kEditorSideMargin, 0));
    rows->setSpacing(10);
    // The scroll area was created inside the helper, so it is looked up to be named. The result is
    // used unchecked, which relies on the helper making it a direct child of m_editor.
    m_editor->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly)
        ->setObjectName(u"tape-editor-scroll"_s);
    // The widget that carries the rows layout; the fields and cards are parented to it so that
    // they scroll with the page.
    QWidget* inner = rows->parentWidget();

    m_titleField = new AppTextField(u"Title"_s, inner);
    m_titleField->setObjectName(u"tape-title"_s);
    rows->addWidget(m_titleField);
    // The notes run to a few sentences: a field two lines high under its label.
    auto* notesColumn = new QVBoxLayout();
    notesColumn->setSpacing(4);
    m_notesLabel = filmTextLabel(u"Notes for the team (optional)"_s, 12, false, 0.7, inner);
    m_notesLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_notesLabel->setContentsMargins(4, 0, 0, 0);
    notesColumn->addWidget(m_notesLabel);
    m_notesField = new NoteField(kNotesLines, inner);
    m_notesField->setObjectName(u"tape-notes"_s);
    notesColumn->addWidget(m_notesField);
    rows->addLayout(notesColumn);

    m_recordCard = new QFrame(inner);
    m_recordCard->setObjectName(u"tape-record-card"_s);
    // The #id selector keeps the background and the rounded corners on the card itself; a bare
    // rule would also reach the labels and the button inside it.
    m_recordCard->setStyleSheet(u"#tape-record-card { background: %1; border-radius: 12px; }"_s.arg(
        theme.colors.surfaceContainerHigh.name()));
    auto* card = new QVBoxLayout(m_recordCard);
    card->setContentsMargins(16, 12, 16, 12);
    card->setSpacing(6);
    m_recordLine = filmTextLabel(QString(), 15, true, 1.0, m_recordCard);
    m_recordLine->setObjectName(u"record-line"_s);
    m_recordLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    card->addWidget(m_recordLine);
    m_recordHint = filmTextLabel(QString(), 13, false, 0.7, m_recordCard);
    m_recordHint->setObjectName(u"record-hint"_s);
    m_recordHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_recordHint->setWordWrap(true);
    card->addWidget(m_recordHint);
    m_record = new AppButton(u"Record"_s, AppButton::Variant::filled, m_recordCard);
    m_record->setObjectName(u"tape-record"_s);
    m_record->setCustomColors(QColor::fromRgb(film_status_rgb::kRed), Qt::white);
    m_record->setIconName(u"fiber_manual_record"_s);
    card->addWidget(m_record);
    rows->addWidget(m_recordCard);

    // An empty holder that fixes the place of the upload rows between the record card and the
    // publish row. refresh() fills it the first time it shows a recorded tape.
    m_uploadSlot = new QWidget(inner);
    auto* uploads = new QVBoxLayout(m_uploadSlot);
    uploads->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(m_uploadSlot);

    auto* publishRow = new QWidget(inner);
    auto* publish = new QHBoxLayout(publishRow);
    publish->setContentsMargins(0, 0, 0, 0);
    publish->setSpacing(10);
    m_publishIcon = new QLabel(publishRow);
    m_publishIcon->setObjectName(u"tape-publish-icon"_s);
    publish->addWidget(m_publishIcon);
    m_publishState = filmTextLabel(QString(), 14, false, 0.9, publishRow);
    m_publishState->setObjectName(u"tape-publish-state"_s);
    m_publishState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    publish->addWidget(m_publishState, 1);
    m_publish = new AppButton(u"Publish"_s, AppButton::Variant::tonal, publishRow);
    m_publish->setObjectName(u"tape-publish"_s);
    publish->addWidget(m_publish);
    rows->addWidget(publishRow);
    m_blocked = new QLabel(inner);
    m_blocked->setObjectName(u"publish-blocked"_s);
    m_blocked->setWordWrap(true);
    m_blocked->setFont(theme.text.bodySmall);
    m_blocked->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(film_status_rgb::kAmber).name()));
    rows->addWidget(m_blocked);

    auto* divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_s.arg(theme.colors.outlineVariant.name()));
    rows->addWidget(divider);

    // Holds just the empty page for now; attach() adds the list as the second page, and refresh()
    // picks between the two.
    m_listPages = new QStackedWidget(inner);
    m_empty = new QWidget(m_listPages);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(16, 24, 16, 24);
    empty->setSpacing(12);
    m_emptyText = filmTextLabel(QString(), 14, false, 0.7, m_empty);
    m_emptyText->setObjectName(u"tape-empty-text"_s);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    m_addPlays = new AppButton(u"Add plays"_s, AppButton::Variant::tonal, m_empty);
    m_addPlays->setObjectName(u"tape-add-plays-empty"_s);
    empty->addWidget(m_addPlays, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_listPages->addWidget(m_empty);
    // However many uploads run, the sections keep room for a header and four plays; the page
    // scrolls instead.
    m_listPages->setMinimumHeight(kListMinHeight);
    rows->addWidget(m_listPages, 1);

    m_body->addWidget(m_editor);
    m_body->setCurrentWidget(m_loading);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, content);
    // Has to exist before attach(), which passes it to the controller as a raw pointer.
    m_dialogs = std::make_unique<Dialogs>(this);

    // Without a backend of the test's, the controller is made when the screen is shown in the
    // application (attach).
    if (m_dependencies.backend) {
        attach();
    }
}

TapeEditorScreen::~TapeEditorScreen()
{
    // The streams end (and a pending save is sent) before the services go.
    if (m_controller != nullptr) {
        // Disposing comes before deleting, so the controller winds up its work while the screen
        // and the dialogs it asks through are still there.
        m_controller->dispose();
    }
    // Deleted by hand although it is a child of the screen: QObject would delete it only after
    // this class's members, m_dialogs among them, had been destroyed, leaving the controller with
    // a dead prompts pointer.
    delete m_controller;
    m_controller = nullptr;
}

void TapeEditorScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The lookups in attach() start from this widget, so they need it to be in its place in the
    // application's widget tree. Later shows return at the m_attached check.
    attach();
}

// Connects the screen to its controller, once. The order matters: backend, remaining services,
// controller, prompts and messages, list, signals, and only then start() and the first refresh().
void TapeEditorScreen::attach()
{
    if (m_attached) {
        return;
    }
    TapeEditorController::Dependencies dependencies;
    dependencies.teamId = m_teamId;
    dependencies.tapeId = m_tapeId;
    if (m_dependencies.backend) {
        dependencies.backend = *m_dependencies.backend;
    } else {
        FilmScope* scope = FilmScope::of(this);
        m_films = scope != nullptr ? scope->films() : nullptr;
        if (!m_films) {
            // Leaves before m_attached is set, so the next show event tries again; until then the
            // loading page stays up.
            return;
        }
        dependencies.backend = TapeEditorController::Backend::from(m_films, m_teamId, m_tapeId);
    }
    // From here on the rest runs exactly once, which is what allows the save timer to be moved out
    // of m_dependencies below.
    m_attached = true;
    const bool inApplication = ProviderRegistry::of(this) != nullptr;
    // What was handed in wins, then the application's instance, and with neither the pointer stays
    // null. The uploads are chosen in the same way.
    dependencies.localTakes = m_dependencies.localTakes != nullptr ? m_dependencies.localTakes
                              : inApplication                       ? ProviderRegistry::lookup<LocalTakes>(this)
                                                                    : nullptr;
    dependencies.uploads = m_dependencies.uploads != nullptr ? m_dependencies.uploads
                           : inApplication                   ? ProviderRegistry::lookup<FilmUploadManager>(this)
                                                             : nullptr;
    dependencies.isRecordingAvailable = m_dependencies.isRecordingAvailable;
    dependencies.hasMicrophone = m_dependencies.hasMicrophone;
    // The host is asked only if no availability check was handed in, and its microphone check is
    // filled in under the same condition.
    if (!dependencies.isRecordingAvailable && inApplication) {
        QPointer<FilmRecordHost> host = ProviderRegistry::lookup<FilmRecordHost>(this);
        // A plain lambda that returns another function's task rather than a coroutine itself, so
        // nothing that waits depends on the lambda's captures staying alive.
        dependencies.isRecordingAvailable = [host]() -> QCoro::Task<bool> {
            return host ? host->isAvailable() : tapeRecordingUnavailable();
        };
        if (!dependencies.hasMicrophone) {
            // With the host gone this answers true, unlike the availability check, which then
            // answers false.
            dependencies.hasMicrophone = [host] { return !host || host->hasMicrophone(); };
        }
    }
    dependencies.saveTimer = std::move(m_dependencies.saveTimer);
    dependencies.uploadRowTimers = m_dependencies.uploadRowTimers;
    QPointer<TapeEditorScreen> shown(this);
    // Tells whether the screen object still exists, not whether it is visible: a screen covered by
    // another page still counts as shown.
    dependencies.isShown = [shown] { return !shown.isNull(); };
    dependencies.open = [shown](TapeEditorRoute route) -> QCoro::Task<void> {
        // When the screen is gone, the controller gets a task that finishes at once, so it can
        // await the result either way.
        return shown ? shown->open(std::move(route)) : []() -> QCoro::Task<void> { co_return; }();
    };
    m_controller = new TapeEditorController(std::move(dependencies), this);
    m_controller->setPrompts(m_dialogs.get());
    bindScreenMessages(this, m_controller);

    TapeEditorController* controller = m_controller;
    // Created here and not in the constructor because it is built over the controller's rows.
    m_list = new TapeEditorList(controller->rows(), m_listPages);
    m_listPages->addWidget(m_list);
    connect(m_list, &TapeEditorList::moveRequested, this, [this](int from, int to) {
        detachViewTask(this, m_controller->movePlay(from, to), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_list, &TapeEditorList::titleClicked, this, [this](int index) {
        detachViewTask(this, m_controller->renameSection(index), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_list, &TapeEditorList::menuClicked, this, [this](int index) {
        detachViewTask(this, m_controller->sectionMenu(index), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_list, &TapeEditorList::playClicked, this, [this](const QString& cutId) {
        detachViewTask(this, m_controller->playSheet(cutId), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_titleField, &AppTextField::textEdited, controller, &TapeEditorController::setTitleText);
    connect(m_notesField, &NoteField::edited, controller, &TapeEditorController::setNotesText);
    // The opposite direction to the two connections above: text that comes from the controller is
    // put into the fields. The notes go in through a call that keeps the selection, so a fill does
    // not disturb someone working there.
    connect(controller, &TapeEditorController::fieldsFilled, this, [this](const QString& title, const QString& notes) {
        m_titleField->setText(title);
        m_notesField->setTextKeepingSelection(notes);
    });
    connect(m_publish, &QAbstractButton::clicked, this, [this] {
        detachViewTask(this, m_controller->publish(), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_record, &QAbstractButton::clicked, this, [this] {
        detachViewTask(this, m_controller->record(), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_preview, &QAbstractButton::clicked, this, [this] {
        detachViewTask(this, m_controller->preview(), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_addPlays, &QAbstractButton::clicked, this, [this] {
        // The empty page has no section row to take an index from, so its button passes 0.
        detachViewTask(this, m_controller->openAddPlays(0), QString::fromUtf16(kEditorOpenFailed));
    });
    connect(m_menu, &QAbstractButton::clicked, this,
            [this] { detachViewTask(this, openMenu(), QString::fromUtf16(kEditorOpenFailed)); });
    // Connected before start(), so a change signalled while starting is not missed. The refresh()
    // after it paints the first state even if nothing was signalled.
    connect(controller, &TapeEditorController::stateChanged, this, &TapeEditorScreen::refresh);
    controller->start();
    refresh();
    // The host loads its media plug-in on the first call: asked once the editor has been painted.
    QTimer::singleShot(0, controller, [controller] { controller->checkRecording(); });
}

// Shows the "More" menu and runs the chosen action. Each item's id is what the menu returns, so
// the ids compared after the wait must match those given to the items.
QCoro::Task<void> TapeEditorScreen::openMenu()
{
    QPointer<TapeEditorScreen> self(this);
    // The wording of the delete item depends on the kind of tape, so there is no menu until the
    // tape has loaded.
    if (!m_controller || !m_controller->tape()) {
        co_return;
    }
    const bool recorded = m_controller->tape()->isRecorded();
    auto* menu = new PopupMenu();
    menu->setObjectName(u"tape-editor-menu"_s);
    menu->addItem(u"tape-add-section"_s, u"Add section"_s, u"playlist_add"_s);
    PopupMenu::Item remove;
    remove.id = u"tape-delete"_s;
    remove.text = recorded ? u"Delete teach tape"_s : u"Delete playlist"_s;
    remove.iconName = u"delete"_s;
    remove.destructive = true;
    menu->addItem(remove);
    menu->setAnchor(m_menu);
    const QVariant chosen = co_await menu->open(this);
    // The screen may have closed while the menu was open. self is tested first because
    // m_controller is a member and may not be read once the screen is gone; an invalid choice
    // means that nothing was picked.
    if (!self || !m_controller || !chosen.isValid()) {
        co_return;
    }
    if (chosen.toString() == u"tape-add-section"_s) {
        co_await m_controller->addSection();
    } else if (chosen.toString() == u"tape-delete"_s) {
        co_await m_controller->deleteTape();
    }
}

// Turns a route from the controller into a page and pushes it. The close route removes this screen
// instead, and without a Navigator above the screen nothing happens.
QCoro::Task<void> TapeEditorScreen::open(TapeEditorRoute route)
{
    QPointer<TapeEditorScreen> self(this);
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    QWidget* page = nullptr;
    switch (route.kind) {
    case TapeEditorRoute::Kind::close:
        navigator->removeRoute(this);
        co_return;
    case TapeEditorRoute::Kind::tapePlayer:
        page = new TapePlayerScreen(m_teamId, route.tape, route.startSection, TapePlayerScreen::applicationDependencies(this));
        break;
    case TapeEditorRoute::Kind::localTake:
        page = new LocalTakePlayerScreen(route.path, route.title);
        break;
    case TapeEditorRoute::Kind::recorder: {
        TakeRecorderController::Dependencies recorder;
        // Only the tape's own data is filled in; the recorder takes its client, player factory,
        // backend and microphone check from the application.
        recorder.teamId = m_teamId;
        recorder.tape = route.tape;
        recorder.items = recorderItems(route.tape, route.cuts, route.introSectionId);
        recorder.videos = route.videos;
        recorder.takeByCut = route.takeByCut;
        recorder.introBySection = route.introBySection;
        recorder.startIndex = route.startIndex;
        page = new TakeRecorderScreen(std::move(recorder));
        break;
    }
    case TapeEditorRoute::Kind::addPlays: {
        // m_films is set only when attach() found the application's film service. With a backend
        // handed in it stays null, and the add-plays page does not open.
        if (!m_films) {
            co_return;
        }
        auto* content = new QWidget();
        content->setObjectName(u"tape-add-plays-page"_s);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new AppTopBar(route.title, content);
        bar->setBackVisible(true);
        column->addWidget(bar);
        // Weak pointers, because adding can outlast both the editor and the page;
        // addPlaysToTapeSection checks each one when it needs it.
        QPointer<TapeEditorController> editor(m_controller);
        QPointer<QWidget> shownPage(content);
        const QString sectionId = route.sectionId;
        PlaysTabController::OnAdd onAdd = [editor, shownPage, sectionId](QStringList cutIds) {
            return addPlaysToTapeSection(editor, shownPage, sectionId, std::move(cutIds));
        };
        column->addWidget(new PlaysTab(m_teamId, m_films, std::nullopt, true, std::move(onAdd), content), 1);
        // This page is put together here from plain widgets, so it is given the dark theme
        // explicitly, and the theme widget becomes the page that is pushed.
        auto* themed = new FilmDarkTheme(content);
        themed->setObjectName(u"TapeAddPlaysPage"_s);
        page = themed;
        break;
    }
    }
    if (page == nullptr) {
        co_return;
    }
    // Awaited rather than detached, so the controller's own wait on open() lasts until the push
    // completes.
    co_await navigator->push(page);
}

// Names the visible body page, comparing by pointer; whatever is neither the message nor the
// editor counts as "loading".
QString TapeEditorScreen::bodyPage() const
{
    QWidget* page = m_body->currentWidget();
    return page == m_message ? u"message"_s : page == m_editor ? u"editor"_s : u"loading"_s;
}

// Repaints everything from the controller's current state, keeping no record of what changed, so
// it can run after any signal. The top bar is set first because it applies to every page; the
// early returns then leave the editor's widgets untouched while there is no tape to show.
void TapeEditorScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    const TapeEditorController& editor = *m_controller;
    const std::optional<FilmTape>& tape = editor.tape();
    m_topBar->setTitle(editor.appBarTitle());
    // Preview needs at least one play: a tape with no cutIds keeps its menu but loses this button.
    m_preview->setVisible(tape && !tape->cutIds.isEmpty());
    m_menu->setVisible(tape.has_value());
    // Tested before the tape itself, so a deleted tape shows its message even if the controller
    // still holds the last copy.
    if (editor.isTapeMissing()) {
        m_message->setText(QString::fromUtf16(tape_editor_texts::kTapeDeleted));
        m_body->setCurrentWidget(m_message);
        return;
    }
    if (!tape) {
        // A failed load matters only while there is no tape; once one is held, the editor stays
        // up.
        if (editor.hasLoadFailed()) {
            m_message->setText(QString::fromUtf16(tape_editor_texts::kTapeLoadFailed));
            m_body->setCurrentWidget(m_message);
        } else {
            m_body->setCurrentWidget(m_loading);
        }
        return;
    }
    m_body->setCurrentWidget(m_editor);
    const bool recorded = tape->isRecorded();
    m_recordCard->setVisible(recorded);
    if (recorded) {
        m_recordLine->setText(editor.recordCardLine());
        m_recordHint->setText(editor.recordHint());
        m_record->setVisible(editor.isRecordingAvailable());
        m_record->setText(editor.recordButtonLabel());
        m_record->setEnabled(editor.canRecord());
        // The shared queue's rows, in the application or over the queue a test hands in.
        if (m_uploadRows == nullptr && (m_dependencies.uploads != nullptr || ProviderRegistry::of(this) != nullptr)) {
            // Made once and kept for later refreshes. A tape that is not recorded never gets here,
            // so its slot stays empty.
            m_uploadRows = new UploadProgressRows(std::nullopt, m_tapeId, m_dependencies.uploads, m_uploadSlot);
            m_uploadSlot->layout()->addWidget(m_uploadRows);
        }
        if (m_uploadRows != nullptr) {
            // A done take's row follows its take once the video service has finished with it, and
            // every row names the play or intro its take is for.
            m_uploadRows->setTakeStatuses(editor.uploadRows()->statuses());
            m_uploadRows->setTakeTitles(editor.takeUploadTitles());
        }
    }
    const AppTheme& theme = AppTheme::dark();
    const bool published = tape->published;
    // Drawn at the screen's current pixel ratio so that the icon stays sharp on dense displays: 22
    // units at a ratio of 2 are 44 pixels.
    m_publishIcon->setPixmap(MaterialIcons::pixmap(published ? u"public"_s : u"lock"_s,
                                                   published ? QColor::fromRgb(film_status_rgb::kGreen) : theme.colors.onSurfaceVariant, 22,
                                                   devicePixelRatioF()));
    m_publishState->setText(editor.publishStateText());
    m_publish->setText(editor.publishLabel());
    m_publish->setEnabled(editor.canPressPublish());
    const QString blocked = editor.publishBlockedLine();
    m_blocked->setText(blocked);
    // Hidden when there is no reason to show, since an empty label would still take up a row and
    // its spacing in the column.
    m_blocked->setVisible(!blocked.isEmpty());
    const QString empty = editor.emptyText();
    m_emptyText->setText(empty);
    // The empty text doubles as the switch: no text means that there is something to list. m_list
    // is already set here because attach() creates it before the first refresh.
    m_listPages->setCurrentWidget(empty.isEmpty() ? static_cast<QWidget*>(m_list) : m_empty);
    // While the controller is busy, adding from the empty page and the list's actions are both
    // held back, so a second change cannot be started from them on top of the running one.
    m_addPlays->setEnabled(!editor.isBusy());
    m_list->setActionsEnabled(!editor.isBusy());
}
