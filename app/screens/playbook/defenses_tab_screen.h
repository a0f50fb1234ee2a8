#pragma once

#include <app/screens/playbook/playbook_tab_screen.h>

// The defenses of one playbook: open, create and delete.
class DefensesTabScreen : public PlaybookTabScreen {
    Q_OBJECT
public:
    explicit DefensesTabScreen(AppMode mode, QWidget* parent = nullptr);
};
