#pragma once

#include <app/widgets/app_dialog.h>

#include <optional>

class AppTextField;

// The playbook's folder name dialogs: "New Folder" (action "Create"; the name is taken exactly as
// typed, and a name of blanks is accepted) and "Edit Folder Title" (the current name filled in and
// selected, action "Save"; the name is trimmed, and blanks only are refused). Both have a field
// with the hint "Folder name" that takes the focus at once; an empty name keeps the dialog open
// without a message.
class FolderNameDialog : public AppDialog {
    Q_OBJECT
public:
    enum class Purpose { create, rename };

    explicit FolderNameDialog(Purpose purpose, const QString& currentName = {}, QWidget* parent = nullptr);

    AppTextField* field() const { return m_field; }
    // The name the action would answer now; none while it would be refused.
    std::optional<QString> acceptedName() const;

    // Opens the dialog over the context's screen; nothing when it is cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> askNewFolder(QWidget* context);
    static QCoro::Task<std::optional<QString>> askFolderTitle(QWidget* context, QString currentName);

private:
    static QCoro::Task<std::optional<QString>> run(FolderNameDialog* dialog, QWidget* context);

    Purpose m_purpose;
    AppTextField* m_field = nullptr;
};
