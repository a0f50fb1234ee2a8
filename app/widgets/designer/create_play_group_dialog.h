#pragma once

#include <app/widgets/app_dialog.h>

#include <optional>

class AppTextField;

// The save dialog's "Create Play Group" dialog: a field that takes the focus, with the hint "Group
// name (e.g., Red Zone, Goal Line)", and the actions "Cancel" and "Create". "Create" does nothing
// while the field is empty; otherwise it answers the name as typed (not trimmed).
class CreatePlayGroupDialog : public AppDialog {
    Q_OBJECT
public:
    explicit CreatePlayGroupDialog(QWidget* parent = nullptr);

    AppTextField* field() const { return m_field; }

    // Opens the dialog over the context's screen; nothing when it is cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context);

private:
    AppTextField* m_field = nullptr;
};
