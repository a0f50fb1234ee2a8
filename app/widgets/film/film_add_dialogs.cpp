/*
 * Opens the dialogs and bottom sheets for adding and recovering film over one screen, as
 * coroutines that resume when the user has answered. The screen is copied into a local QPointer,
 * and after a wait the code reads only its own locals and parameters, not the FilmAddDialogs
 * object. Where a sheet or dialog answers with a QVariant, an invalid one means that nothing was
 * chosen and becomes nullopt or false.
 */
#include "film_add_dialogs.h"

#include <app/controllers/film/add_game_form_controller.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/film/add_game_sheet.h>
#include <app/widgets/film/choice_sheet.h>
#include <app/widgets/film/cloud_film_picker.h>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kCloudPickerOpenFraction = 0.7;

// A line of the recovery's report in the dialog's own text colour; small for single assets and
// the skipped count.
QLabel* recoveryLine(const QString& text, bool small, QWidget* parent)
{
    const AppTheme& theme = AppTheme::of(parent);
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(small ? theme.text.bodySmall : theme.text.bodyMedium);
    return label;
}

} // namespace

FilmAddDialogs::FilmAddDialogs(QWidget* screen) : m_screen(screen) {}

QCoro::Task<bool> FilmAddDialogs::confirm(ConfirmPrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        // Without a screen nobody can be asked, and the answer is no, so nothing goes ahead
        // unconfirmed.
        co_return false;
    }
    co_return co_await AppDialog::ask(screen, std::move(prompt));
}

QCoro::Task<QAction*> FilmAddDialogs::chooseCommand(CommandMenuPrompt prompt)
{
    Q_UNUSED(prompt)
    co_return nullptr;
}

QCoro::Task<std::optional<QString>> FilmAddDialogs::chooseRow(RowSheetPrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    const std::optional<QString> answer = co_await chooseFromRowSheet(screen, std::move(prompt));
    co_return answer;
}

QCoro::Task<std::optional<FilmVideo>> FilmAddDialogs::pickCloudFilm(CloudFilmPickerPrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    // games is dereferenced for the picker below, so a null one ends here in the same way as a
    // closed sheet.
    if (!screen || prompt.games == nullptr) {
        co_return std::nullopt;
    }
    // Shared between the picker and this coroutine, so the films can still be looked up after the
    // sheet and its picker are gone; the sheet itself answers only with a key into this map.
    auto shown = std::make_shared<QHash<QString, FilmVideo>>();
    auto* sheet =
        new BottomSheet(new CloudFilmPicker(*prompt.games, prompt.teamId, prompt.memberNames, shown));
    sheet->setObjectName(u"cloud-film-picker-bottom-sheet"_s);
    sheet->setSnapFractions({kCloudPickerOpenFraction, 1.0});
    // The index refers to the fractions just set, so the sheet starts at 0.7 and has the full
    // height as its other stop.
    sheet->setCurrentSnap(0);
    const QVariant answer = co_await sheet->open(screen);
    // An answer that is not in the map counts as none; otherwise value() would return a
    // default-built FilmVideo as if it had been picked.
    if (!answer.isValid() || !shown->contains(answer.toString())) {
        co_return std::nullopt;
    }
    co_return shown->value(answer.toString());
}

QCoro::Task<std::optional<QString>> FilmAddDialogs::createGameInForm(NewGamePrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen || prompt.games == nullptr) {
        co_return std::nullopt;
    }
    auto* form = new AddGameFormController(*prompt.games, prompt.teamId, prompt.mode, prompt.initialOpponent,
                                           prompt.season);
    auto* sheet = new BottomSheet(new AddGameSheet(form));
    sheet->setObjectName(u"add-game-bottom-sheet"_s);
    const QVariant answer = co_await sheet->open(screen);
    // Tells a sheet closed without an answer from one that returned a string, which is passed on
    // as it is.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<std::optional<QString>> FilmAddDialogs::askRecoveryIds()
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return std::nullopt;
    }
    auto* dialog = new AppDialog(u"Recover missing film"_s,
                                 u"Checks the video service for film that has no record here and lists it before "
                                 u"anything changes."_s);
    dialog->setObjectName(u"recoverMissingFilmDialog"_s);
    auto* field = new AppTextField(u"Specific asset id (optional)"_s);
    field->setObjectName(u"recover-asset-id"_s);
    field->setHelperText(u"Recovers it even if its metadata is missing"_s);
    dialog->setContent(field);
    dialog->setActionText(u"Check"_s);
    // Reads the field when the provider is called, not now, so it gives the text as typed by then.
    dialog->setResultProvider([field] { return QVariant(field->text()); });
    const QVariant answer = co_await dialog->open(screen);
    // An empty field still gives a valid QString, so the caller gets an empty string for a check
    // without a specific id, and nullopt when no text came back.
    if (!answer.isValid() || answer.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<bool> FilmAddDialogs::confirmRecovery(RecoveryReport report)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return false;
    }
    auto* dialog = new AppDialog(u"Recover missing film"_s);
    dialog->setObjectName(u"recoveryReportDialog"_s);
    auto* lines = new QWidget();
    lines->setObjectName(u"recovery-lines"_s);
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QStringList texts = report.dialogLines();
    // These are positions in texts, so both lists have to come from the same report.
    const QList<int> small = report.entryLineIndexes();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool isEntry = small.contains(static_cast<int>(i));
        const bool isSkipped = report.skipped > 0 && i == texts.size() - 1;
        column->addWidget(recoveryLine(texts.at(i), isEntry || isSkipped, lines));
    }
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(lines);
    scroll->setMaximumHeight(320);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the widget's background filling on; with it and the
    // viewport's filling off, the dialog's own surface shows behind the lines.
    lines->setAutoFillBackground(false);
    dialog->setContent(scroll);
    // With nothing to recreate there is nothing to agree to: a single Close button is left, and
    // its result is false.
    if (report.recreate.isEmpty()) {
        dialog->setCancelVisible(false);
        dialog->setActionText(u"Close"_s);
        dialog->setResultProvider([] { return QVariant(false); });
    } else {
        dialog->setCancelText(u"Close"_s);
        dialog->setActionText(report.applyText());
        dialog->actionButton()->setObjectName(u"recover-apply"_s);
    }
    const QVariant answer = co_await dialog->open(screen);
    // Only a valid, true answer starts the recovery; a dialog dismissed without a result counts as
    // no.
    co_return answer.isValid() && answer.toBool();
}
