#pragma once

#include <app/widgets/placeholder_page.h>

// Holds the place of the tackle playbook screen.
class TacklePlaybookScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TacklePlaybookScreen(QWidget* parent = nullptr);
};
