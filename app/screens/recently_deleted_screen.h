#pragma once

#include <app/widgets/placeholder_page.h>

// Holds the place of the flag playbook's trash.
class RecentlyDeletedScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RecentlyDeletedScreen(QWidget* parent = nullptr);
};
