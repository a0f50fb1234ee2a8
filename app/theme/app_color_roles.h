#pragma once

#include <app/models/theme_mode.h>

#include <QColor>

// The application's own colour roles beside the Material scheme: the accents, marks, grounds and
// fixed looks that screens and widgets paint with and that the scheme has no role for. Every theme
// carries a set (AppTheme::roles); widgets read it through AppTheme::of when they paint or build,
// never from a literal. Each role is named for what it colours; the values are pinned, per
// brightness, by the theme's tests. Only the focus ring differs between the light and the dark
// theme (the pages that keep a fixed look keep it under either), and the film screens' dark theme
// is the dark theme, so it carries the dark set.
//
// The colours a coach picks and plays store (the pickers' palettes, the play colours painters draw)
// are play data, not theme: they live in models/ and render/.
struct AppColorRoles {
    // A sign-in button in its provider's own colours.
    struct SignInBrand {
        QColor background;
        QColor foreground; // label and logo
        QColor border;
    };

    // The fixed dark look of the sign-in, sign-up and password-reset pages and of the account page
    // with the sheets and dialogs it opens.
    struct DarkPage {
        QColor authBackground;    // the sign-in, sign-up and reset pages' ground
        QColor accountBackground; // the account page's ground
        QColor card;              // the account page's cards and its link sheet
        QColor fieldFill;         // text fields
        QColor text;              // titles and typed text
        QColor accent;            // main buttons, focused fields, bold links, the avatar, section icons
        QColor link;              // plain text links and the reset page's icon
        QColor mutedText;         // field labels and icons, subtitles, chevrons, "OR"
        QColor secondaryText;     // prompts, lines under titles, the guest button's label
        QColor outline;           // the "OR" divider's lines and outlined buttons' borders
        QColor rowDivider;        // lines between the account page's rows
        QColor rowHover;          // a hovered or focused row of the account page
        QColor danger;            // the danger zone, deletion, cancelling an edit; error banners' ground
        QColor errorText;         // error messages and error banners' text and border
        QColor consentError;      // the unticked age gate
        QColor success;           // confirming an edit; success banners' ground
        QColor successText;       // success messages and their icons
        QColor tackleIcon;        // the tackle defaults' heading icon
        // The icon of the account type, by how the account signs in (a Google or Apple account
        // shows its provider's logo instead).
        QColor emailAccount;
        QColor guestAccount;
    };

    // The designer's first-run tutorial: its dark card over the dimmed screen and the accent of
    // each step, by the tool or topic the step is about.
    struct Tutorial {
        QColor card;       // the card's ground (painted at 95 %)
        QColor cardBorder;
        QColor title;
        QColor body;
        QColor mutedText;  // the step counter and "Skip tutorial"
        QColor backText;   // "Back"
        QColor action;     // "Next", the progress bar, the hint's icon and its ground (at 18 %)
        QColor onAction;   // the text of "Next" and "Get Started"
        QColor hintText;   // the "try it" hint
        QColor holeFrame;  // the frame round the highlighted control (at 60 %)
        QColor finish;     // "Get Started" and the last step
        QColor welcomeStep;
        QColor playerStep;
        QColor selectionStep; // selecting, labels and route styles
        QColor routeStep;
        QColor defenseStep;
        QColor textStep;
        QColor formationStep;
        QColor templateStep;
        QColor undoStep;
        QColor saveStep;
    };

    QColor success;             // confirmations shown on a coloured ground (a saved play)
    QColor gameMode;            // game mode: the chosen chip, the setup dialog's boxes and action
    QColor onGameMode;          // text and checks on the game mode colour
    QColor defaultFormation;    // the default formation's card border and star
    QColor defenseEditor;       // the floating defense editor's icon and "Save"
    QColor onDefenseEditor;     // "Save" of the floating defense editor
    QColor destructiveText;     // the playbook's "Delete" of chosen tags, the "Delete Account" question's title
    QColor stampedMark;         // the check of a defense already stamped on the play
    QColor redZone;             // the film screen's red-zone pin while it is on
    QColor redZoneOff;          // the (outlined) red-zone pin while it is off
    QColor filmBadge;           // the ground of the badges over film
    QColor filmBadgeText;       // the text of those badges
    QColor messageTextOnLight;  // a transient message's text on a light ground of its own
    QColor messageTextOnDark;   // a transient message's text on a dark ground of its own
    QColor emptyCanvasText;     // the play canvas's note while no play is open (painted at 70 %)
    QColor flagMode;            // the flag card of the mode picker
    QColor tackleMode;          // the tackle card of the mode picker
    QColor updateStrip;         // the ground of the new-build strip
    QColor updateStripText;     // the text and icon of that strip
    QColor onUpdateStrip;       // "Later" and the ground of "Download" on that strip
    QColor previewBorder;       // a play card's preview frame while the card is not selected
    QColor colorDotRing;        // the floating editors' colour dots
    QColor colorDotCurrentRing; // the ring of the current colour of any colour dot
    QColor swatchRing;          // the designer toolbars' colour swatches
    QColor tagSwatchChosenRing; // the chosen colour of the new-tag sheet
    QColor tagSheet;            // the new-tag sheet's ground (its content keeps the light theme)
    // The ring round the control that has the keyboard's focus (kit_paint::paintFocusRing): at
    // least 3:1 against the theme's background and surface colours, and against the tutorial's card.
    QColor focusRing;
    SignInBrand google;
    SignInBrand apple;
    DarkPage darkPage;
    Tutorial tutorial;

    // The roles a theme of this brightness starts from.
    static AppColorRoles standard(Brightness brightness);
};
