#pragma once

#include <app/screens/playbook_screen.h>

// The library of the tackle (11-on-11) playbook: the playbook screen on the tackle half of the
// store, with the tackle flavour's differences (no Create New sheet, no tutorial and no game mode,
// deletions without asking, bulk actions that leave edit mode, a folder drag that needs no hold).
class TacklePlaybookScreen : public PlaybookScreen {
    Q_OBJECT
public:
    explicit TacklePlaybookScreen(QWidget* parent = nullptr);
};
