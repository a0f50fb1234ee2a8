/*
 * Builds the new-game form and keeps its controller up to date with what is typed. Edits flow from
 * the fields into the controller's opponent, week and season; the button and the fields' submit
 * signal both lead to submit(), which starts the controller's create() in a detached task. When
 * that answers a game id and the sheet is still shown, the sheet closes with the id. The
 * controller's busy signal drives the button's progress state.
 */
#include "add_game_sheet.h"

#include <app/controllers/film/add_game_form_controller.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_sheet_support.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A free coroutine with a guarded pointer, since the sheet can be destroyed while create() is
// awaited. The sheet must exist when it starts, because its controller is read at once.
QCoro::Task<void> createFromSheet(QPointer<AddGameSheet> sheet)
{
    const QPointer<AddGameFormController> controller = sheet->controller();
    const std::optional<QString> gameId = co_await controller->create();
    // No id means that no game was made, and the form stays as it is. A sheet dismissed during the
    // wait is not closed a second time.
    if (gameId && film_sheet::isStillShown(QPointer<QWidget>(sheet.data()))) {
        film_sheet::close(sheet, *gameId);
    }
}

} // namespace

AddGameSheet::AddGameSheet(AddGameFormController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"add-game-sheet"_s);
    // The sheet becomes the controller's parent, so the controller is destroyed with it.
    m_controller->setParent(this);
    bindScreenMessages(this, m_controller);
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(12);
    auto* title = new QLabel(u"New game"_s, this);
    title->setFont(theme.text.titleMedium);
    column->addWidget(title);

    m_opponent = new AppTextField(u"Opponent"_s, this);
    m_opponent->setObjectName(u"add-game-opponent"_s);
    // The text is filled in before the connections below are made, so this does not write back
    // into the controller.
    m_opponent->setText(m_controller->opponent);
    m_opponent->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    column->addWidget(m_opponent);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_week = new AppTextField(u"Week"_s, this);
    m_week->setObjectName(u"add-game-week"_s);
    row->addWidget(m_week, 1);
    m_season = new AppTextField(u"Season"_s, this);
    m_season->setObjectName(u"add-game-season"_s);
    m_season->setText(m_controller->season);
    m_season->setFieldInputHints(Qt::ImhDigitsOnly);
    row->addWidget(m_season, 1);
    column->addLayout(row);
    m_create = new AppButton(u"Create game"_s, AppButton::Variant::filled, this);
    m_create->setObjectName(u"add-game-create"_s);
    column->addWidget(m_create);

    // Words of the opponent start with a capital letter as they are typed.
    connect(m_opponent, &AppTextField::textEdited, this, [this](const QString& text) {
        QString capitalised = text;
        for (qsizetype i = 0; i < capitalised.size(); ++i) {
            // A word starts at the first character or after white space: "north east" becomes
            // "North East", "o'neil" becomes "O'neil". Letters inside a word are left as typed.
            if ((i == 0 || capitalised.at(i - 1).isSpace()) && capitalised.at(i).isLower()) {
                capitalised[i] = capitalised.at(i).toUpper();
            }
        }
        if (capitalised != text) {
            // Setting the text moves the cursor to the end, which would disturb typing in the
            // middle of a name. The old position still fits, because capitals replace letters one
            // for one and the length stays the same.
            const int cursor = m_opponent->lineEdit()->cursorPosition();
            m_opponent->setText(capitalised);
            m_opponent->lineEdit()->setCursorPosition(cursor);
        }
        m_controller->opponent = capitalised;
    });
    connect(m_week, &AppTextField::textChanged, this, [this](const QString& text) { m_controller->week = text; });
    connect(m_season, &AppTextField::textChanged, this, [this](const QString& text) { m_controller->season = text; });
    for (AppTextField* field : {m_opponent, m_week, m_season}) {
        connect(field, &AppTextField::submitted, this, &AddGameSheet::submit);
    }
    connect(m_create, &QAbstractButton::clicked, this, &AddGameSheet::submit);
    connect(m_controller, &AddGameFormController::busyChanged, this, [this](bool busy) {
        m_create->setBusy(busy);
    });
}

void AddGameSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<QLineEdit> edit(m_opponent->lineEdit());
    // The focus is set on a later turn of the event loop, after this show event has been handled.
    // The field may be gone by then, hence the guard.
    QTimer::singleShot(0, this, [edit] {
        if (edit) {
            edit->setFocus(Qt::OtherFocusReason);
        }
    });
}

void AddGameSheet::submit()
{
    // Return in a field comes here without passing the button, so the busy check is what stops a
    // second game from being created while the first is under way.
    if (!m_controller->isBusy()) {
        detachViewTask(this, createFromSheet(QPointer<AddGameSheet>(this)), u"Couldn't create the game: "_s);
    }
}
