/*
 * Sets up an AppDialog around one text field through its guard and result hooks; ask opens it and
 * maps an invalid result to nothing.
 */
#include "create_play_group_dialog.h"

#include <app/widgets/app_text_field.h>

using namespace Qt::StringLiterals;

CreatePlayGroupDialog::CreatePlayGroupDialog(QWidget* parent) : AppDialog(u"Create Play Group"_s, QString(), parent)
{
    setObjectName(u"CreatePlayGroupDialog"_s);
    m_field = new AppTextField();
    m_field->setHint(u"Group name (e.g., Red Zone, Goal Line)"_s);
    setContent(m_field);
    setActionText(u"Create"_s);
    // The text is tested untrimmed, so a single space is enough to pass the guard.
    setAcceptGuard([this] { return !m_field->text().isEmpty(); });
    setResultProvider([this] { return QVariant(m_field->text()); });
}

QCoro::Task<std::optional<QString>> CreatePlayGroupDialog::ask(QWidget* context)
{
    auto* dialog = new CreatePlayGroupDialog();
    const QVariant result = co_await dialog->open(context);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}
