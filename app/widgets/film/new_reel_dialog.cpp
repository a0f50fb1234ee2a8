/*
 * Asks for a reel name in a dialog whose field is reformatted as the user types, and maps the
 * dialog's result to an optional string.
 */
#include "new_reel_dialog.h"

#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Raises only the first letter of each word and leaves the rest alone, so "red ZONE" becomes "Red
// ZONE". Characters are replaced one for one, so the length stays the same.
AppTextField::EditValue withCapitalWords(const AppTextField::EditValue&, const AppTextField::EditValue& after)
{
    AppTextField::EditValue value = after;
    for (qsizetype i = 0; i < value.text.size(); ++i) {
        if ((i == 0 || value.text.at(i - 1).isSpace()) && value.text.at(i).isLower()) {
            value.text[i] = value.text.at(i).toUpper();
        }
    }
    return value;
}

} // namespace

QCoro::Task<std::optional<QString>> askNewReelName(QWidget* context)
{
    auto* dialog = new AppDialog(u"New reel"_s);
    dialog->setObjectName(u"new-reel-dialog"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"new-reel-name"_s);
    field->setHint(u"Reel name"_s);
    field->setInputFormatter(&withCapitalWords);
    dialog->setContent(field);
    dialog->setCancelText(u"Cancel"_s);
    dialog->setActionText(u"Create"_s);
    dialog->setResultProvider([field] { return QVariant(field->text().trimmed()); });
    const QVariant answer = co_await dialog->open(context);
    // An invalid variant means no name was submitted; an empty name is still a valid variant and
    // comes back as an empty string.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}
