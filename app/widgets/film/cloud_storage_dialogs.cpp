/*
 * Asks the user questions over one tab widget: confirmations, a menu choice and a film title. Each
 * method is a coroutine that opens a dialog or menu and completes with the answer. Without a tab,
 * the dialog methods answer at once as if the user had declined.
 */
#include "cloud_storage_dialogs.h"

#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/popup_menu.h>

#include <QLineEdit>

using namespace Qt::StringLiterals;

CloudStorageDialogs::CloudStorageDialogs(QWidget* tab, AnchorFor anchorFor) : m_tab(tab), m_anchorFor(std::move(anchorFor))
{
}

QCoro::Task<bool> CloudStorageDialogs::confirm(ConfirmPrompt prompt)
{
    if (!m_tab) {
        co_return false;
    }
    co_return co_await AppDialog::ask(m_tab, std::move(prompt));
}

QCoro::Task<QAction*> CloudStorageDialogs::chooseCommand(CommandMenuPrompt prompt)
{
    // Resolved before the prompt is moved into chooseFromMenu below. Without an anchor function
    // the anchor is null.
    QPointer<QWidget> anchor = m_anchorFor ? m_anchorFor(prompt) : nullptr;
    std::function<void(PopupMenu*)> style;
    if (prompt.kind == QLatin1StringView(kStorageMenu)) {
        // Its one entry has a second line.
        style = [](PopupMenu* menu) { menu->setLook(PopupMenu::Look{.itemHeight = 60}); };
    } else {
        // A row's menu is the dense one of list rows, so that its longest entry fits whole.
        style = [](PopupMenu* menu) { menu->setLook(PopupMenu::Look::compact()); };
    }
    co_return co_await chooseFromMenu(m_tab, std::move(prompt), anchor, std::move(style));
}

QCoro::Task<std::optional<QString>> CloudStorageDialogs::askFilmTitle(QString currentTitle, QString hint)
{
    if (!m_tab) {
        co_return std::nullopt;
    }
    auto* dialog = new AppDialog(u"Rename film"_s);
    dialog->setObjectName(u"renameFilmDialog"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"renameFilmField"_s);
    field->setHint(hint);
    field->setText(currentTitle);
    field->lineEdit()->selectAll();
    dialog->setContent(field);
    dialog->setActionText(u"Save"_s);
    // Reads the field when the dialog asks for its result, so the answer is the edited text and
    // not the title it opened with.
    dialog->setResultProvider([field] { return QVariant(field->text()); });
    const QVariant answer = co_await dialog->open(m_tab);
    // No valid result gives none; a title cleared by the user comes back as an empty string, and
    // nothing is trimmed here.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<bool> CloudStorageDialogs::confirmDelete(ConfirmPrompt prompt)
{
    if (!m_tab) {
        co_return false;
    }
    auto* dialog = new AppDialog(prompt.title, prompt.message);
    dialog->setObjectName(u"storageDeleteDialog"_s);
    dialog->setActionText(prompt.actionText);
    dialog->setDestructive(prompt.destructive);
    dialog->actionButton()->setObjectName(u"storage-delete-confirm"_s);
    const QVariant answer = co_await dialog->open(m_tab);
    // Closing the dialog without a result counts as a refusal, so deletion needs an explicit true.
    co_return answer.isValid() && answer.toBool();
}
