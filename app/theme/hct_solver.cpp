/*
 * Solves for an sRGB colour from hue, chroma and L*. solveToArgb first turns L* into the luminance
 * Y, then tries a Newton search on CAM16 lightness for the exact colour. If that leaves the gamut,
 * it cuts the RGB cube with the plane of that luminance and bisects along the cut's outline to the
 * requested hue. Both paths work in linear RGB on 0..100 and round to 8 bits only at the end.
 */
#include "hct_solver.h"

#include <app/theme/cam16.h>
#include <app/theme/color_utils.h>
#include <app/theme/viewing_conditions.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hct_solver {

namespace {

using color_utils::Vec3;

constexpr double kHctPi = std::numbers::pi;

// Takes linear RGB to the values Cam16::adapt expects. The next matrix is its inverse, so the two
// must change together.
constexpr std::array<Vec3, 3> kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

constexpr std::array<Vec3, 3> kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// The linear-RGB values (0..100) half-way between two adjacent 8-bit sRGB levels: the planes where
// a rounded channel changes.
const std::array<double, 255>& criticalPlanes()
{
    // Built on the first call. Index 0 lies between levels 0 and 1, index 254 between 254 and 255.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = color_utils::linearized(static_cast<double>(i) + 0.5);
        }
        return out;
    }();
    return planes;
}

double sanitizeRadians(double angle)
{
    // Adding four full turns keeps fmod's input positive for the angle differences used here: -π/2
    // comes out as 3π/2.
    return std::fmod(angle + kHctPi * 8.0, kHctPi * 2.0);
}

// The hue angle, in radians, from the two opponent signals a and b of the adapted colour. atan2
// answers in -π..π while the target hue runs from 0 to 2π, so hues are compared only through
// areInCyclicOrder.
double hueOf(const Vec3& linrgb)
{
    const Vec3 scaledDiscount = color_utils::matrixMultiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = Cam16::adapt(scaledDiscount[0]);
    const double gA = Cam16::adapt(scaledDiscount[1]);
    const double bA = Cam16::adapt(scaledDiscount[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when turning from a towards larger angles meets b before c. It works across zero: for 350,
// 10 and 30 degrees the turns are 20 and 40, so the answer is true.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// The fraction of the way from source to target at which mid lies. The two ends must differ, which
// is why bisectToLimit skips an axis where they are equal.
double intercept(double source, double mid, double target)
{
    return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target)
{
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, std::size_t axis)
{
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

// The n-th of the 12 edges' intersections of the RGB cube with the plane of luminance y, or a
// negative point when that edge does not meet the plane.
Vec3 nthVertex(double y, int n)
{
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    // Within each group of four, n runs through the four 0/100 pairs of the two fixed channels;
    // the group decides which channel is solved for. With n = 2 green is 100 and blue 0: y = 80
    // gives red about 39.9, a real vertex, while y = 50 gives a negative red and no vertex.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA;
        const double b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    if (n < 8) {
        const double b = coordA;
        const double r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    const double r = coordA;
    const double g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
}

// Finds two vertices of the cut whose hues enclose the target. The first vertex stands for both
// ends, an arc of the full circle; the second always splits it. After that only a vertex inside
// the current arc can shorten it, and the half holding the target is kept.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0) {
            continue;
        }
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b)
{
    return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

int criticalPlaneBelow(double x)
{
    // Plane i sits at level i + 0.5, hence the shift: for x = 100.2 the plane below is 99 (level
    // 99.5) and the one above is 100 (level 100.5).
    return static_cast<int>(std::floor(x - 0.5));
}

int criticalPlaneAbove(double x)
{
    return static_cast<int>(std::ceil(x - 0.5));
}

// The point of the gamut's surface at luminance y whose hue is targetHue.
Vec3 bisectToLimit(double y, double targetHue)
{
    const std::array<Vec3, 2> segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    double leftHue = hueOf(left);
    Vec3 right = segment[1];
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane = -1;
        int rPlane = 255;
        // The starting planes are rounded outwards from the segment, so that they enclose both
        // ends whichever way the channel runs.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(color_utils::trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(color_utils::trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(color_utils::trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(color_utils::trueDelinearized(right[axis]));
        }
        // The planes start at most 256 apart, from -1 to 255, so eight halvings bring them next to
        // each other.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1) {
                break;
            }
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const double midPlaneCoordinate = criticalPlanes()[static_cast<std::size_t>(std::clamp(mPlane, 0, 254))];
            const Vec3 mid = setCoordinate(left, midPlaneCoordinate, right, axis);
            const double midHue = hueOf(mid);
            // Keeps the target hue between left and right. Only the left hue is needed for the
            // test, so right's is not tracked.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// Newton iteration on J for an in-gamut answer; 0 when the colour lies outside the gamut.
QRgb findResultByJ(double hueRadians, double chroma, double y)
{
    // A first guess that grows with the root of the luminance: y = 25 starts at 55.
    double j = std::sqrt(y) * 11.0;
    const ViewingConditions& vc = ViewingConditions::standard();
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int iterationRound = 0; iterationRound < 5; ++iterationRound) {
        const double jNormalized = j / 100.0;
        // A zero J would divide by zero here, so it counts as no chroma.
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const Vec3 adapted = Cam16::adaptedFromCorrelates(p1, p2, t, hSin, hCos);
        const Vec3 scaled{Cam16::unadapt(adapted[0]), Cam16::unadapt(adapted[1]), Cam16::unadapt(adapted[2])};
        const Vec3 linrgb = color_utils::matrixMultiply(scaled, kLinrgbFromScaledDiscount);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return 0;
        }
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return 0;
        }
        // Accepts a luminance within 0.002 of the target, or whatever the fifth round reached. The
        // limit of 100.01 tolerates rounding noise, which delinearized clamps away.
        if (iterationRound == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return 0;
            }
            return color_utils::argbFromLinrgb(linrgb);
        }
        // The Newton step treats luminance as proportional to j squared, so its slope is 2 * fnj /
        // j. With j = 55, fnj = 30 and y = 25, j drops to about 50.4.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

QRgb solveToArgb(double hueDegrees, double chroma, double lstar)
{
    // Without chroma the hue has no effect, and at the ends of L* only black or white remains, so
    // a grey answers directly. This also keeps y above zero for the searches below.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) {
        return color_utils::argbFromLstar(lstar);
    }
    hueDegrees = color_utils::sanitizeDegrees(hueDegrees);
    const double hueRadians = hueDegrees / 180.0 * kHctPi;
    const double y = color_utils::yFromLstar(lstar);
    const QRgb exactAnswer = findResultByJ(hueRadians, chroma, y);
    // Zero can mark failure because real answers are opaque: even black is 0xff000000.
    if (exactAnswer != 0) {
        return exactAnswer;
    }
    return color_utils::argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace hct_solver
