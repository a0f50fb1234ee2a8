/*
 * Builds each picker's palette on its first call and returns a reference to that one static list,
 * so later calls neither rebuild nor copy it.
 */
#include "play_colors.h"

namespace play_colors {

const QList<QRgb>& horizontalToolbarPalette()
{
    static const QList<QRgb> colors{kPlayBlue, kPlayRed, kPlayGreen, kOrange, kPlayPurple, kYellow,
                                    kCyan,     kGrey,    kPink,      kBlack,  kWhite};
    return colors;
}

const QList<QRgb>& verticalToolbarPalette()
{
    // Stock colours, unlike the horizontal toolbar's deeper ones: blue is 0xFF2196F3 here and
    // 0xFF1078D2 there.
    static const QList<QRgb> colors{kBlue, kRed, kGreen, kOrange, kPurple, kYellow, kCyan, kGrey, kBlack};
    return colors;
}

const QList<QRgb>& playerEditorPalette()
{
    static const QList<QRgb> colors{kBlack, kBlue, kRed, kGreen, kOrange, kPurple, kGrey, kYellow};
    return colors;
}

const QList<QRgb>& routeEditorPalette()
{
    static const QList<QRgb> colors{kBlack, kBlue, kRed, kGreen, kOrange, kPurple, kWhite};
    return colors;
}

const QList<QRgb>& defenseEditorPalette()
{
    static const QList<QRgb> colors{kRed, kOrange, kYellow, kBlue, kGreen, kPurple};
    return colors;
}

} // namespace play_colors
