#pragma once

#include <app/screens/playbook/playbook_tab_screen.h>

// The formations of one playbook: open, create, delete, and the star that chooses the default
// formation new plays start from.
class FormationsTabScreen : public PlaybookTabScreen {
    Q_OBJECT
public:
    explicit FormationsTabScreen(AppMode mode, QWidget* parent = nullptr);
};
