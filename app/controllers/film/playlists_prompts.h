#pragma once

#include <app/controllers/screen_prompts.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the reels list asks of the user: the confirmations every screen asks, and the name of a
// new reel. The screen answers with its dialogs; tests answer from a script.
class PlaylistsPrompts : public ScreenPrompts {
public:
    // The name typed, trimmed (empty when nothing was typed); nothing for "Cancel".
    virtual QCoro::Task<std::optional<QString>> askReelName() = 0;
};
