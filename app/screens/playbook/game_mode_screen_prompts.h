#pragma once

#include <app/controllers/playbook/game_mode_prompts.h>

#include <QPointer>
#include <QWidget>

// Game mode's dialog and drawer, over a screen: the set-up dialog over the playbook screen game
// mode is entered from, the folder drawer over game mode itself.
class GameModeScreenPrompts : public GameModePrompts {
public:
    explicit GameModeScreenPrompts(QWidget* screen);

    QCoro::Task<std::optional<QSet<QString>>> chooseFoldersLeftOut(QList<PlayGroup> groups) override;
    QCoro::Task<std::optional<GameModeDrawerChoice>> chooseInFolderDrawer(QList<PlayGroup> keptFolders,
                                                                           std::optional<QString> shownGroupId) override;

private:
    QPointer<QWidget> m_screen;
};
