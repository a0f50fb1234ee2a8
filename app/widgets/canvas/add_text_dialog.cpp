/*
 * Wraps a one-field AppDialog in a coroutine that turns the dialog's QVariant result into an
 * optional string.
 */
#include "add_text_dialog.h"

#include <app/widgets/app_text_field.h>

using namespace Qt::StringLiterals;

AddTextDialog::AddTextDialog(QWidget* parent) : AppDialog(u"Add Text"_s, QString(), parent)
{
    setObjectName(u"AddTextDialog"_s);
    m_field = new AppTextField();
    m_field->setHint(u"Enter text (e.g., TAKE SAFETY, PA)"_s);
    setContent(m_field);
    setActionText(u"Add"_s);
    setResultProvider([this] { return QVariant(m_field->text()); });
}

QCoro::Task<std::optional<QString>> AddTextDialog::ask(QWidget* context)
{
    auto* dialog = new AddTextDialog();
    const QVariant result = co_await dialog->open(context);
    // An empty text still makes a valid QVariant, so only a dialog closed without a result becomes
    // nullopt.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}
