#pragma once

#include <app/widgets/placeholder_page.h>

// Holds the place of the account screen.
class AccountScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AccountScreen(QWidget* parent = nullptr);
};
