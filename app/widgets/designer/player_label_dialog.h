#pragma once

#include <app/widgets/app_dialog.h>

#include <QPointer>

class AppTextField;
class PlayEditor;

// The toolbars' "Player Label" dialog: one field with the hint "Enter label (e.g., QB, WR, C)" that
// takes at most 5 characters and starts with the selected player's label (empty with no play
// loaded), and the actions "Cancel" and "Save". "Save" relabels the player that is selected at that
// moment, when one is, and closes in every case; "Cancel", Escape and a click outside change
// nothing. The field takes the keyboard focus when the dialog opens only when asked.
class PlayerLabelDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 5;

    enum class InitialFocus { field, dialog };

    PlayerLabelDialog(const QString& label, InitialFocus focus, QWidget* parent = nullptr);

    AppTextField* field() const { return m_field; }

    // The selected player's label, "" when there is none.
    static QString selectedLabel(const PlayEditor& editor);

    // Shows the dialog over the context's screen and relabels on "Save".
    static QCoro::Task<void> edit(QWidget* context, QPointer<PlayEditor> editor, InitialFocus focus);

protected:
    void focusInitial() override;

private:
    AppTextField* m_field = nullptr;
    InitialFocus m_focus;
};
