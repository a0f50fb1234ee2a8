#pragma once

#include <app/screens/playbook_placeholder.h>

// Holds the place of the tackle playbook screen.
class TacklePlaybookScreen : public PlaybookPlaceholder {
    Q_OBJECT
public:
    explicit TacklePlaybookScreen(QWidget* parent = nullptr);
};
