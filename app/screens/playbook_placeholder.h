#pragma once

#include <app/widgets/placeholder_page.h>

#include <qcoro/qcorotask.h>

class AppButton;
class AppIconButton;

// What a playbook screen shows until it is built, so that the mode picker never leads into a
// dead end: the back arrow returns to the mode picker (popping when the playbook was pushed,
// else putting the mode picker in its place), the top bar's account button opens "/account",
// and "Sign Out" signs out (the window then shows the sign-in screen).
class PlaybookPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PlaybookPlaceholder(const QString& title, QWidget* parent = nullptr);

    AppIconButton* accountButton() const { return m_account; }
    AppButton* chooseGameButton() const { return m_chooseGame; }
    AppButton* signOutButton() const { return m_signOut; }

private:
    void backToModePicker();
    QCoro::Task<void> signOut();

    AppIconButton* m_account = nullptr;
    AppButton* m_chooseGame = nullptr;
    AppButton* m_signOut = nullptr;
};
