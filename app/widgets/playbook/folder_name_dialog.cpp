/*
 * Asks for a folder name, either for a new folder or to rename one. acceptedName() holds the rule
 * for what counts as a name, and both the accept check and the result go through it. The ask
 * functions build the dialog for their purpose and hand it to run(), which waits and converts the
 * result.
 */
#include "folder_name_dialog.h"

#include <app/widgets/app_text_field.h>

#include <QLineEdit>

using namespace Qt::StringLiterals;

FolderNameDialog::FolderNameDialog(Purpose purpose, const QString& currentName, QWidget* parent)
    : AppDialog(purpose == Purpose::create ? u"New Folder"_s : u"Edit Folder Title"_s, QString(), parent),
      m_purpose(purpose)
{
    setObjectName(purpose == Purpose::create ? u"newFolderDialog"_s : u"editFolderTitleDialog"_s);
    m_field = new AppTextField();
    m_field->setHint(u"Folder name"_s);
    m_field->setText(currentName);
    // The current name is selected, so that typing replaces it.
    m_field->lineEdit()->selectAll();
    setContent(m_field);
    setActionText(purpose == Purpose::create ? u"Create"_s : u"Save"_s);
    // Guard and result read the same function, so the name that passes the check is the name
    // answered.
    setAcceptGuard([this] { return acceptedName().has_value(); });
    setResultProvider([this] { return QVariant(acceptedName().value_or(QString())); });
}

std::optional<QString> FolderNameDialog::acceptedName() const
{
    // Typing " Red " gives " Red " for a new folder and "Red" for a rename; three blanks pass for
    // a new folder but trim to nothing and are refused for a rename.
    const QString name = m_purpose == Purpose::create ? m_field->text() : m_field->text().trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

QCoro::Task<std::optional<QString>> FolderNameDialog::askNewFolder(QWidget* context)
{
    return run(new FolderNameDialog(Purpose::create), context);
}

QCoro::Task<std::optional<QString>> FolderNameDialog::askFolderTitle(QWidget* context, QString currentName)
{
    return run(new FolderNameDialog(Purpose::rename, currentName), context);
}

QCoro::Task<std::optional<QString>> FolderNameDialog::run(FolderNameDialog* dialog, QWidget* context)
{
    const QVariant result = co_await dialog->open(context);
    // Cancelling yields an invalid variant, which is kept apart from any text.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}
