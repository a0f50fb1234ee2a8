#pragma once

#include <app/widgets/app_dialog.h>

#include <QString>

#include <optional>

class AppTextField;

// The canvas' "Add Text" dialog: one text field, focused at once, with the hint "Enter text (e.g.,
// TAKE SAFETY, PA)", and the buttons "Cancel" and "Add". It answers the text as typed when "Add" is
// pressed (also an empty one), nothing when it is cancelled or dismissed.
class AddTextDialog : public AppDialog {
    Q_OBJECT
public:
    explicit AddTextDialog(QWidget* parent = nullptr);

    AppTextField* textField() const { return m_field; }

    // Opens the dialog over the context's screen.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context);

private:
    AppTextField* m_field = nullptr;
};
