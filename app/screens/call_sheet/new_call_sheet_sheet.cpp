/*
 * Shows a bottom sheet in which the user picks a template, types a header and creates a call
 * sheet. The static open is the way in: it puts the widget into a BottomSheet and waits for its
 * answer. Inside, taps and typed text go to a NewCallSheetController, whose stateChanged makes
 * refresh build the template rows anew. When the controller reports created, the id passes through
 * the widget's own signal to finish the BottomSheet, and open returns it.
 */
#include "new_call_sheet_sheet.h"

#include <app/controllers/call_sheet/new_call_sheet_controller.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/command_binding.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kChoicesMaxHeight = 240;

// One template to choose: a radio mark, the name and, for a team template, "Team template".
class TemplateChoiceRow : public QWidget {
public:
    // The selection is fixed when the row is made; a change of choice replaces the rows instead of
    // updating them, so there is no setter.
    TemplateChoiceRow(const QString& name, bool teamTemplate, bool selected, QWidget* parent) : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(12);
        const ColorScheme& colors = AppTheme::of(parent).colors;
        auto* mark = new QLabel(this);
        mark->setObjectName(selected ? u"radioOn"_s : u"radioOff"_s);
        mark->setPixmap(MaterialIcons::pixmap(selected ? u"radio_button_checked"_s : u"radio_button_unchecked"_s,
                                              selected ? colors.primary : colors.onSurfaceVariant, 22));
        line->addWidget(mark);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* title = new QLabel(name, this);
        title->setObjectName(u"templateName"_s);
        texts->addWidget(title);
        if (teamTemplate) {
            auto* note = new QLabel(u"Team template"_s, this);
            note->setObjectName(u"templateNote"_s);
            QFont font = note->font();
            font.setPixelSize(12);
            note->setFont(font);
            texts->addWidget(note);
        }
        line->addLayout(texts, 1);
    }
    std::function<void()> onTap;

protected:
    // Counts as a tap only when the left button is let go inside the row, so pressing and dragging
    // off cancels. onTap is tested because it is set after construction and can be empty, and
    // calling an empty std::function throws.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
};

} // namespace

NewCallSheetSheet::NewCallSheetSheet(QString teamId, QString mode, std::shared_ptr<CallSheetService> service,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"NewCallSheetSheet"_s);
    NewCallSheetController::Dependencies dependencies;
    dependencies.teamId = std::move(teamId);
    dependencies.mode = std::move(mode);
    dependencies.service = std::move(service);
    QPointer<NewCallSheetSheet> self(this);
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new NewCallSheetController(std::move(dependencies), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(u"New call sheet"_s, this);
    title->setFont(AppTheme::of(this).text.titleLarge);
    layout->addWidget(title);
    auto* startFrom = new QLabel(u"Start from"_s, this);
    startFrom->setFont(AppTheme::of(this).text.labelLarge);
    layout->addWidget(startFrom);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"templateChoices"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Equal maximum and minimum fix the height, so the sheet doesn't jump when the rows arrive or
    // change; longer lists scroll.
    scroll->setMaximumHeight(kChoicesMaxHeight);
    scroll->setMinimumHeight(kChoicesMaxHeight);
    m_choicesBox = new QWidget();
    m_choicesLayout = new QVBoxLayout(m_choicesBox);
    m_choicesLayout->setContentsMargins(0, 0, 0, 0);
    m_choicesLayout->setSpacing(0);
    scroll->setWidget(m_choicesBox);
    layout->addWidget(scroll);
    m_opponent = new AppTextField(u"Opponent"_s, this);
    m_opponent->setObjectName(u"newSheetOpponent"_s);
    layout->addWidget(m_opponent);
    m_week = new AppTextField(u"Week"_s, this);
    m_week->setObjectName(u"newSheetWeek"_s);
    layout->addWidget(m_week);
    m_create = new AppButton(QString(), AppButton::Variant::filled, this);
    m_create->setObjectName(u"createCallSheet"_s);
    layout->addWidget(m_create);

    bindCommand(m_create, m_controller->command(u"create"_s));
    bindScreenMessages(this, m_controller);
    connect(m_opponent, &AppTextField::textChanged, m_controller, &NewCallSheetController::setOpponent);
    connect(m_week, &AppTextField::textChanged, m_controller, &NewCallSheetController::setWeek);
    connect(m_controller, &NewCallSheetController::stateChanged, this, &NewCallSheetSheet::refresh);
    connect(m_controller, &NewCallSheetController::created, this, &NewCallSheetSheet::created);
    // Started last, when the widgets that refresh works on exist and the signals are connected.
    m_controller->start();
    refresh();
}

// The controller was made with this widget as its parent, so the base destructor deletes it.
NewCallSheetSheet::~NewCallSheetSheet() = default;

// Goes by the layout, not by the children: replaced rows remain children until their deferred
// deletion but have left the layout.
QList<QWidget*> NewCallSheetSheet::choiceRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < m_choicesLayout->count(); ++i) {
        if (QWidget* row = m_choicesLayout->itemAt(i)->widget()) {
            rows.append(row);
        }
    }
    return rows;
}

// Builds all rows anew from the controller's choices, so the selected mark, the names and the
// order follow its current state.
void NewCallSheetSheet::refresh()
{
    // A row may be the one whose tap led here: rows go once the event is over.
    while (QLayoutItem* item = m_choicesLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Hidden at once, or the old row would stay visible until its deletion.
            old->hide();
            old->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting the item doesn't delete its
        // widget.
        delete item;
    }
    for (const CallSheetTemplate& choice : m_controller->choices()) {
        auto* row = new TemplateChoiceRow(choice.name, choice.ownerTeamId.has_value(),
                                          choice.id == m_controller->selectedId(), m_choicesBox);
        row->setObjectName(u"template-"_s + choice.id);
        // Copied because choice is a reference that ends with this loop, while the tap comes
        // later.
        const QString id = choice.id;
        QPointer<NewCallSheetController> controller = m_controller;
        row->onTap = [controller, id] {
            if (controller) {
                controller->select(id);
            }
        };
        m_choicesLayout->addWidget(row);
    }
    m_create->setBusy(m_controller->isBusy());
}

// Gives the id of the created sheet, or nullopt when there is no context, no valid answer or an
// empty id: finish with "abc" gives "abc", finish with "" gives nullopt.
QCoro::Task<std::optional<QString>> NewCallSheetSheet::open(QWidget* context, QString teamId, QString mode,
                                                            std::shared_ptr<CallSheetService> service)
{
    if (context == nullptr) {
        co_return std::nullopt;
    }
    auto* content = new NewCallSheetSheet(std::move(teamId), std::move(mode), std::move(service));
    auto* sheet = new BottomSheet(content);
    sheet->setObjectName(u"newCallSheetSheet"_s);
    // With sheet as the context object the connection ends when the BottomSheet is destroyed, so
    // finish is not called on a dead one.
    connect(content, &NewCallSheetSheet::created, sheet, [sheet](const QString& sheetId) { sheet->finish(sheetId); });
    const QVariant answer = co_await sheet->open(context);
    if (!answer.isValid() || answer.toString().isEmpty()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}
