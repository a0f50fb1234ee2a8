/*
 * Builds the full set of colour roles for one brightness and returns it by value. Only focusRing
 * depends on the brightness; the other roles get the same colour in both. The groups for dark
 * pages and for the tutorial are filled through references into the same object.
 */
#include "app_color_roles.h"

namespace {

// Values are 0xAARRGGBB. fromRgba() keeps the alpha, which QColor's own QRgb constructor ignores:
// 0x8C000000 would become solid black there. An opaque colour therefore needs its leading FF.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace

AppColorRoles AppColorRoles::standard(Brightness brightness)
{
    const bool isDark = brightness == Brightness::dark;
    AppColorRoles r;
    r.success = argb(0xFF4CAF50);
    r.gameMode = argb(0xFFFF9800);
    r.onGameMode = argb(0xFFFFFFFF);
    r.defaultFormation = argb(0xFFFF9800);
    r.defenseEditor = argb(0xFFFF9800);
    r.onDefenseEditor = argb(0xFFFFFFFF);
    r.destructiveText = argb(0xFFFF5252);
    r.stampedMark = argb(0xFFE53935);
    r.redZone = argb(0xFFF44336);
    r.redZoneOff = argb(0xFFFFFFFF);
    r.filmBadge = argb(0x8C000000); // black at 55 %
    r.filmBadgeText = argb(0xFFFFFFFF);
    // Black at 87 % (0xDD is 221 of 255), so a little of the ground shows through.
    r.messageTextOnLight = argb(0xDD000000);
    r.messageTextOnDark = argb(0xFFFFFFFF);
    r.emptyCanvasText = argb(0xFFFFFFFF);
    r.flagMode = argb(0xFF34A853);
    r.tackleMode = argb(0xFF1078D2);
    // The same blue as tackleMode, but written out separately: changing one role leaves the other
    // alone.
    r.updateStrip = argb(0xFF1078D2);
    r.updateStripText = argb(0xFFFFFFFF);
    r.onUpdateStrip = argb(0xFFE3F2FD);
    r.previewBorder = argb(0xFFE0E0E0);
    r.colorDotRing = argb(0x8AFFFFFF);
    r.colorDotCurrentRing = argb(0xFFFFEB3B);
    r.swatchRing = argb(0xFF9E9E9E);
    r.tagSwatchChosenRing = argb(0xFF000000);
    r.tagSheet = argb(0xFFFFFFFF);
    // The seed blue on the light grounds; a light blue on the dark ones, where the seed blue reads
    // at about 2:1 on the surface colour.
    r.focusRing = argb(isDark ? 0xFF90CAF9 : 0xFF1078D2);

    // Filled by position, so reordering the members in the header would swap these colours without
    // an error.
    r.google = {argb(0xFFFFFFFF), argb(0xDD000000), argb(0xFFE0E0E0)};
    r.apple = {argb(0xFF000000), argb(0xFFFFFFFF), argb(0xFF000000)};

    // A reference, not a copy; a copy's colours would never reach the returned object.
    DarkPage& d = r.darkPage;
    d.authBackground = argb(0xFF212121);
    d.accountBackground = argb(0xFF121212);
    d.card = argb(0xFF1E1E1E);
    d.fieldFill = argb(0xFF424242);
    d.text = argb(0xFFFFFFFF);
    d.accent = argb(0xFF2196F3);
    d.link = argb(0xFF42A5F5);
    d.mutedText = argb(0xFF9E9E9E);
    d.secondaryText = argb(0xFFBDBDBD);
    d.outline = argb(0xFF757575);
    d.rowDivider = argb(0xFF333333);
    d.rowHover = argb(0x14FFFFFF); // white at 8 %
    d.danger = argb(0xFFF44336);
    d.errorText = argb(0xFFEF5350);
    d.consentError = argb(0xFFFF5252);
    d.success = argb(0xFF4CAF50);
    d.successText = argb(0xFF66BB6A);
    d.tackleIcon = argb(0xFFFF9800);
    d.emailAccount = argb(0xFF2196F3);
    d.guestAccount = argb(0xFFFF9800);

    // These do not follow the brightness either, so the card stays dark in the light theme.
    Tutorial& t = r.tutorial;
    t.card = argb(0xFF121212);
    t.cardBorder = argb(0xFF424242);
    t.title = argb(0xFFFFFFFF);
    t.body = argb(0xFFE0E0E0);
    t.mutedText = argb(0xFF9E9E9E);
    t.backText = argb(0xFFBDBDBD);
    t.action = argb(0xFF2196F3);
    t.onAction = argb(0xFFFFFFFF);
    t.hintText = argb(0xFF90CAF9);
    t.holeFrame = argb(0xFF2196F3);
    t.finish = argb(0xFF4CAF50);
    t.welcomeStep = argb(0xFFFF9800);
    t.playerStep = argb(0xFF2196F3);
    t.selectionStep = argb(0xFF9C27B0);
    t.routeStep = argb(0xFF4CAF50);
    t.defenseStep = argb(0xFFF44336);
    t.textStep = argb(0xFF009688);
    t.formationStep = argb(0xFFFF5722);
    t.templateStep = argb(0xFFFF9800);
    t.undoStep = argb(0xFF00BCD4);
    t.saveStep = argb(0xFFFFC107);
    return r;
}
