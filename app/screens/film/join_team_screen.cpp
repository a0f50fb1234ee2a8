/*
 * Builds both steps up front as pages of one stack, and waits until it is shown to create the team
 * service, the controller and the prompts, because the providers are looked up from the widget's
 * place in the tree. From then on edits and commands go to the controller, and its stateChanged
 * signal comes back to refresh(), which sets the widgets and picks the page by whether a preview
 * exists. The finished signal takes the screen off the navigator with the result. Until attach()
 * has succeeded there is no controller, so code that can run earlier has to allow for a null
 * pointer.
 */
#include "join_team_screen.h"

#include <app/controllers/film/join_team_controller.h>
#include <app/models/film/team_code.h>
#include <app/models/film/team_role.h>
#include <app/models/film/team_texts.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/provider_registry.h>
#include <app/screens/film/team_profile_sheet.h>
#include <app/services/firebase_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/centered_scroll_column.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/team_code_input_formatter.h>
#include <app/widgets/wrapping_label.h>

#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kJoinMaxWidth = 420;
constexpr QRgb kJoinCheckGreen = 0xFF4CAF50;

QLabel* joinIcon(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(name, color, size, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QLabel* joinText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new WrappingLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// Lets the controller ask for the welcome sheet without knowing the screen or its widgets. The
// service is a plain pointer to the one the screen owns.
class JoinTeamScreen::Prompts : public JoinTeamPrompts {
public:
    Prompts(JoinTeamScreen* screen, TeamService* teams) : m_screen(screen), m_teams(teams) {}

    QCoro::Task<void> welcome(std::optional<TeamMember> member, QString teamId) override
    {
        // The screen is held weakly, so a request that comes after it is gone ends at once without
        // a sheet.
        if (!m_screen) {
            co_return;
        }
        // Opened from within the page's dark look, so that the sheet takes it.
        QPointer<QWidget> context = m_screen->m_steps;
        co_await showTeamProfileSheet(context.data(), std::move(member), std::move(teamId), m_teams, true);
    }

private:
    QPointer<JoinTeamScreen> m_screen;
    TeamService* m_teams;
};

// The starting code goes through the same formatter as typed text, so the field opens with it in
// the form that typing would give; no code counts as an empty string. The widgets made here are
// not yet connected to anything, which is left to attach().
JoinTeamScreen::JoinTeamScreen(std::optional<QString> initialCode, bool checkOnOpen, QWidget* parent)
    : QWidget(parent), m_initialCode(TeamCodeInputFormatter::format(initialCode.value_or(QString()))),
      m_checkOnOpen(checkOnOpen)
{
    setObjectName(u"JoinTeamScreen"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(u"Join a team"_s, content);
    m_topBar->setBackVisible(true);
    column->addWidget(m_topBar);

    auto* body = new QWidget(content);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* centred = addCenteredScrollColumn(body, bodyLayout, kJoinMaxWidth, QMargins(24, 24, 24, 24));
    m_steps = new QStackedWidget(centred->parentWidget());
    m_codeStep = buildCodeStep(m_steps);
    m_roleStep = buildRoleStep(m_steps);
    // The first page added to a QStackedWidget becomes the current one, so the code step has to be
    // added first for the screen to open on it.
    m_steps->addWidget(m_codeStep);
    m_steps->addWidget(m_roleStep);
    centred->addWidget(m_steps);
    centred->addStretch();
    column->addWidget(body, 1);

    FilmDarkTheme::wrapScreen(this, content);
}

JoinTeamScreen::~JoinTeamScreen() = default;

QWidget* JoinTeamScreen::buildCodeStep(QWidget* parent)
{
    const AppTheme& theme = AppTheme::dark();
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(joinIcon(u"group_add"_s, theme.colors.primary, 64, page));
    column->addWidget(joinText(u"Enter the code your head coach shared"_s, theme.text.titleLarge, page));
    auto* line = joinText(u"Next you'll choose to join as a coach or a player."_s, theme.text.bodyMedium, page);
    line->setObjectName(u"join-team-line"_s);
    column->addWidget(line);

    m_codeField = new AppTextField(QString(), page);
    m_codeField->setObjectName(u"joinTeamCode"_s);
    m_codeField->setHint(u"ABC-DEF"_s);
    m_codeField->setReservesSupportingLine(true);
    m_codeField->setInputFormatter(TeamCodeInputFormatter());
    // These hints only guide an input method, which may ignore them; the formatter set above is
    // what shapes the text.
    m_codeField->setFieldInputHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QFont codeFont = theme.text.headlineMedium;
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    codeFont.setStyleStrategy(QFont::PreferAntialias);
    m_codeField->lineEdit()->setFont(codeFont);
    m_codeField->lineEdit()->setAlignment(Qt::AlignCenter);
    // Set before attach() connects textChanged, so the controller gets no signal for this text. It
    // is given the field's content when it is constructed instead.
    m_codeField->setText(m_initialCode);
    column->addWidget(m_codeField);

    m_continue = new AppButton(u"Continue"_s, AppButton::Variant::filled, page);
    m_continue->setObjectName(u"join-team-continue"_s);
    // Stays disabled until there is a controller; after that refresh() copies the state of the
    // "continue" command.
    m_continue->setEnabled(false);
    column->addWidget(m_continue);
    return page;
}

// Only the coach role is tested for: a different string gets the player's icon and description,
// while the object name and the label still come from the string itself. The card does nothing
// when clicked until attach() connects it to a join command.
AppCard* JoinTeamScreen::buildRoleCard(const QString& role, QWidget* parent)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new AppCard(AppCard::Variant::filled, parent);
    card->setObjectName(u"join-role-"_s + role);
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(14);
    const bool coach = role == TeamRole::coach;
    auto* icon = new QLabel(card);
    icon->setPixmap(MaterialIcons::pixmap(coach ? u"sports"_s : u"sports_football"_s, theme.colors.primary, 32,
                                          card->devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* label = new QLabel(team_texts::roleLabel(role), card);
    label->setFont(theme.text.titleMedium);
    texts->addWidget(label);
    auto* description = new WrappingLabel(coach ? u"Upload, cut and tag film. Sees who watched."_s
                                                : u"Watch film and cuts. Can't edit."_s,
                                          card);
    description->setFont(theme.text.bodyMedium);
    texts->addWidget(description);
    // The stretch gives the texts all the spare width, which keeps the chevron at the card's right
    // edge.
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(MaterialIcons::pixmap(u"chevron_right"_s, theme.colors.onSurfaceVariant, 24,
                                             card->devicePixelRatioF()));
    row->addWidget(chevron);
    return card;
}

// The title is left empty because the team is known only after a check; refresh() fills it in. The
// spinner and the "Use a different code" button take turns: refresh() shows the first while the
// controller is busy and the second otherwise.
QWidget* JoinTeamScreen::buildRoleStep(QWidget* parent)
{
    const AppTheme& theme = AppTheme::dark();
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(joinIcon(u"check_circle"_s, QColor::fromRgba(kJoinCheckGreen), 64, page));
    m_previewTitle = joinText(QString(), theme.text.titleLarge, page);
    m_previewTitle->setObjectName(u"join-team-preview-title"_s);
    column->addWidget(m_previewTitle);
    m_coachCard = buildRoleCard(QString(TeamRole::coach), page);
    m_playerCard = buildRoleCard(QString(TeamRole::player), page);
    column->addWidget(m_coachCard);
    column->addWidget(m_playerCard);
    m_roleSpinner = new CircularProgressIndicator(32, 3.0, page);
    m_roleSpinner->setObjectName(u"join-team-role-spinner"_s);
    m_roleSpinner->setVisible(false);
    column->addWidget(m_roleSpinner, 0, Qt::AlignHCenter);
    m_differentCode = new AppButton(u"Use a different code"_s, AppButton::Variant::text, page);
    m_differentCode->setObjectName(u"join-team-different-code"_s);
    column->addWidget(m_differentCode, 0, Qt::AlignHCenter);
    return page;
}

// Gives null for a string that is neither role, so callers have to test the result.
AppCard* JoinTeamScreen::roleCard(const QString& role) const
{
    return role == TeamRole::coach ? m_coachCard : role == TeamRole::player ? m_playerCard : nullptr;
}

int JoinTeamScreen::checkCount() const
{
    return m_controller != nullptr ? m_controller->previewCount() : 0;
}

// Read from the stack and not from the controller, so it names the page really shown and also
// works before attach().
QString JoinTeamScreen::step() const
{
    return m_steps->currentWidget() == m_roleStep ? u"role"_s : u"code"_s;
}

// Runs at every show. attach() is tried each time and returns early once a controller exists,
// while the focus, the preparation and the automatic check belong to the first show alone.
void JoinTeamScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    m_codeField->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Decided from the field's text at the time of the show; checkCode() asks the controller again
    // when the timer fires, so an edit in between is respected.
    const bool checkNow = m_checkOnOpen && isValidTeamCode(normalizeTeamCode(m_codeField->text()));
    // Right after the first frame: the role step is made ready, then the check starts (with the
    // automatic check), as if the user had asked.
    QPointer<JoinTeamScreen> self(this);
    QTimer::singleShot(0, this, [self, checkNow] {
        if (!self) {
            return;
        }
        // Rendering is synchronous, so it is finished before the check is triggered and cannot
        // hold up the handling of its answer.
        self->prepareRoleStep();
        if (checkNow) {
            self->checkCode();
        }
    });
}

void JoinTeamScreen::prepareRoleStep()
{
    if (m_steps->currentWidget() == m_roleStep) {
        return;
    }
    // Polishing, laying out and painting the hidden page once, at the size it will have, takes
    // the first show's set-up (styles, text layouts, glyphs) off the moment the check answers,
    // so that the answer only has to show it.
    m_roleStep->setGeometry(m_codeStep->geometry());
    // The picture itself is thrown away; only the work that render() causes in the page is wanted.
    QImage scratch(m_roleStep->size(), QImage::Format_ARGB32_Premultiplied);
    m_roleStep->render(&scratch);
}

// Connects the finished widgets to a controller, once. When there is no auth provider or no cloud
// app yet, it returns with nothing changed, so a later show can try again. The service comes first
// because both the controller and the prompts are constructed with it.
void JoinTeamScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    AuthProvider* auth = ProviderRegistry::lookup<AuthProvider>(this);
    platform::CloudApp* cloud = auth != nullptr ? auth->service().cloudApp() : nullptr;
    if (cloud == nullptr) {
        return;
    }
    m_teams = std::make_unique<TeamService>(*cloud);
    // Takes the field's present text and not m_initialCode, so that anything typed before a late
    // attach is kept.
    m_controller = new JoinTeamController(m_teams.get(), m_codeField->text(), this);
    m_prompts = std::make_unique<Prompts>(this, m_teams.get());
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);

    bindCommand(m_continue, m_controller->command(u"continue"_s), CommandVisibility::ignore);
    bindCommand(m_differentCode, m_controller->command(u"useDifferentCode"_s), CommandVisibility::ignore);
    for (AppCard* card : {m_coachCard, m_playerCard}) {
        QAction* join = m_controller->command(card == m_coachCard ? u"joinAsCoach"_s : u"joinAsPlayer"_s);
        // The command is the context of the connection, so the lambda is dropped along with it.
        // Its enabled state is read at the click, as the card's own is only brought up to date
        // while a preview exists.
        connect(card, &AppCard::clicked, join, [join] {
            if (join->isEnabled()) {
                join->trigger();
            }
        });
    }
    connect(m_codeField, &AppTextField::textChanged, m_controller,
            [this](const QString& text) { m_controller->setCode(text); });
    // Submitting a code that does not look valid does nothing; checkCode() also ignores it while
    // the controller is busy.
    connect(m_codeField, &AppTextField::submitted, this, [this] {
        if (m_controller->codeLooksValid()) {
            checkCode();
        }
    });
    connect(m_controller, &JoinTeamController::stateChanged, this, [this] { refresh(); });
    // The result travels to removeRoute() wrapped in a QVariant. Outside a Navigator the signal
    // has no effect here and the screen stays.
    connect(m_controller, &JoinTeamController::finished, this, [this](const JoinTeamResult& result) {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->removeRoute(this, QVariant::fromValue(result));
        }
    });
    // The signals report later changes only, so the widgets are matched to the controller's
    // starting state here.
    refresh();
}

// The automatic check and a submit in the field both come through here and trigger the same
// command that the Continue button is bound to. A call is dropped when there is no controller,
// when one is already busy, or when the code does not look valid.
void JoinTeamScreen::checkCode()
{
    if (m_controller == nullptr || m_controller->isBusy() || !m_controller->codeLooksValid()) {
        return;
    }
    m_controller->command(u"continue"_s)->trigger();
}

// Works out the widgets' state from two facts, busy and whether a preview exists. Busy without a
// preview keeps the code step, locks the field and marks Continue as busy. A preview that is not
// busy shows the role step with both cards enabled. A preview that is busy disables the cards and
// puts the spinner in place of the different-code button. It uses the controller without a test,
// so it must not be called before attach() has made one.
void JoinTeamScreen::refresh()
{
    const bool busy = m_controller->isBusy();
    const bool rolePicking = m_controller->preview().has_value();
    // The role step's controls change only when it is about to show or shows: a change on the
    // hidden page would lay the steps out again, and repaint the code step, while the check is out.
    // Changed before the page shows, they are laid out once, as it shows.
    if (rolePicking) {
        m_previewTitle->setText(m_controller->previewTitle());
        m_coachCard->setEnabled(!busy);
        m_playerCard->setEnabled(!busy);
        m_roleSpinner->setVisible(busy);
        m_differentCode->setVisible(!busy);
    }
    m_steps->setCurrentWidget(rolePicking ? m_roleStep : m_codeStep);
    m_codeField->setErrorText(m_controller->error());
    m_codeField->setEnabled(!busy);
    m_continue->setBusy(busy && !rolePicking);
    m_continue->setEnabled(m_controller->command(u"continue"_s)->isEnabled());
    // Disabling the field during a check takes the keyboard focus from it, so it is given back
    // once the code step can be edited again. The isVisible() test keeps a hidden screen from
    // asking for focus.
    if (!busy && !rolePicking && !m_codeField->lineEdit()->hasFocus() && isVisible()) {
        m_codeField->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}
