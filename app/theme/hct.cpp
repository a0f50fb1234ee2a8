/*
 * Pairs a colour word with its measured hue, chroma and tone.
 */
#include "hct.h"

#include <app/theme/cam16.h>
#include <app/theme/color_utils.h>
#include <app/theme/hct_solver.h>

Hct::Hct(QRgb argb) : m_argb(argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = color_utils::lstarFromArgb(argb);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    // The stored values are measured from the solved colour, so chroma can be lower than
    // requested.
    return Hct(hct_solver::solveToArgb(hue, chroma, tone));
}

Hct Hct::fromArgb(QRgb argb)
{
    return Hct(argb);
}
