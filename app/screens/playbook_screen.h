#pragma once

#include <app/widgets/placeholder_page.h>

// Holds the place of the flag playbook screen.
class PlaybookScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PlaybookScreen(QWidget* parent = nullptr);
};
