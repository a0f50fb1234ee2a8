#pragma once

#include <app/screens/playbook_placeholder.h>

// Holds the place of the flag playbook screen.
class PlaybookScreen : public PlaybookPlaceholder {
    Q_OBJECT
public:
    explicit PlaybookScreen(QWidget* parent = nullptr);
};
