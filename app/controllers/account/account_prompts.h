#pragma once

#include <app/controllers/screen_prompts.h>

#include <QString>

#include <optional>

// The account page's questions beyond confirmations: the link sheet and dialog, the password that
// re-authenticates a deletion, and the join-team page whose answer the page waits for.
class AccountPrompts : public ScreenPrompts {
public:
    // The sheet of sign-in methods a guest can link (CommandMenuPrompt::kind).
    static constexpr const char* kLinkAccountSheet = "linkAccountSheet";

    // The sheet of sign-in methods ("linkGoogle", "linkApple", "linkEmail"). Google and Apple run
    // their commands in place: the sheet stays open while they run, their buttons follow the
    // commands' enabled state, and it closes once the account is linked
    // (AccountController::accountLinked). Answers the e-mail command when the coach chose it (the
    // sheet closes first), null when the sheet closed otherwise.
    virtual QCoro::Task<QAction*> chooseLinkMethod(CommandMenuPrompt prompt) = 0;
    // "Link with Email": an e-mail and password form. "Link" checks it and hands both to
    // AccountController::submitEmailLink while the dialog stays open (busy while the sign-in
    // state is, its failure text shown in the dialog); it closes once the account is linked.
    // Answers when it has closed.
    virtual QCoro::Task<void> showLinkEmailDialog() = 0;
    // "Confirm your password" for `email`: the password typed (Enter in the field also sends an
    // empty one), or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> askPassword(QString email) = 0;
    // Opens the join-team page over the account page; answers whether the coach joined a team
    // there.
    virtual QCoro::Task<bool> joinTeam() = 0;
};
