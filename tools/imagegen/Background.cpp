// The background: yellow-green paint laid on in overlapping brush strokes that
// fall 25 degrees from upper left to lower right.
//
// Everything happens in stroke coordinates: u runs along the streaks, v across
// them (v grows downwards and to the left of the direction of travel). The
// picture is built as two planes, a shade (1 = the mean brightness) and a hue
// (positive towards yellow, negative towards green); the strokes are
// composited onto them one after another, a fine bristle grain goes over the
// result, and the planes become colours whose mean is then set exactly.

#include "ImageGen.h"
#include "common/SplitMix64.h"

#include <algorithm>
#include <cmath>

namespace imagegen
{
    namespace
    {
        // The same sequence on every platform.
        class Random : public SplitMix64
        {
        public:
            using SplitMix64::SplitMix64;

            double between (double low, double high) { return low + (high - low) * unit(); }

            // Triangular in (-1, 1): small values more often than large ones.
            double centred() { return unit() - unit(); }
        };

        std::uint64_t hash (std::int64_t a, std::int64_t b, std::uint64_t seed)
        {
            std::uint64_t z = seed ^ ((std::uint64_t) a * 0x9E3779B97F4A7C15ull) ^ ((std::uint64_t) b * 0xC2B2AE3D27D4EB4Full);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }

        // Uniform in [-1, 1) for one lattice point.
        double latticeValue (std::int64_t a, std::int64_t b, std::uint64_t seed)
        {
            return (double) (hash (a, b, seed) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
        }

        double clamp01 (double x) { return std::min (1.0, std::max (0.0, x)); }

        // 0 at edge0, 1 at edge1, smooth in between (edge0 may exceed edge1).
        double smoothStep (double edge0, double edge1, double x)
        {
            const double t = clamp01 ((x - edge0) / (edge1 - edge0));
            return t * t * (3.0 - 2.0 * t);
        }

        // Value noise in [-1, 1] on a lattice of cells cellU long and cellV
        // wide: long cells along the streaks give the bristle lines.
        double streakNoise (double u, double v, double cellU, double cellV, std::uint64_t seed)
        {
            const double fu = u / cellU, fv = v / cellV;
            const double iu = std::floor (fu), iv = std::floor (fv);
            const double tu = smoothStep (0.0, 1.0, fu - iu), tv = smoothStep (0.0, 1.0, fv - iv);
            const auto a = (std::int64_t) iu, b = (std::int64_t) iv;

            const double top = latticeValue (a, b, seed) + (latticeValue (a + 1, b, seed) - latticeValue (a, b, seed)) * tu;
            const double bottom = latticeValue (a, b + 1, seed) + (latticeValue (a + 1, b + 1, seed) - latticeValue (a, b + 1, seed)) * tu;
            return top + (bottom - top) * tv;
        }

        double alongStreak (double x, double y) { return x * streakCos + y * streakSin; }
        double acrossStreak (double x, double y) { return y * streakCos - x * streakSin; }

        //==============================================================================
        struct Stroke
        {
            double start = 0.0, length = 0.0;     // along the streaks
            double centre = 0.0, halfWidth = 0.0; // across
            double shade = 1.0, shadeDrift = 0.0, hue = 0.0, opacity = 1.0;
            double wobble = 0.0; // how far the stroke wanders sideways, in pixels
            double dryEnd = 0.0; // how much of the stroke's end the bristles may run dry over
            std::uint64_t seed = 0;
            std::vector<double> bristles; // shade of each bristle track, one per pixel across
            std::vector<double> loads;    // how far along each track carries paint (0..1)
        };

        struct StrokeFamily
        {
            int count;
            double minHalfWidth, maxHalfWidth;
            double minLength, maxLength;
            double shadeRange, hueRange;
            double minOpacity, maxOpacity;
        };

        Stroke makeStroke (Random& random, const StrokeFamily& family)
        {
            Stroke s;
            // Centred anywhere over the picture or a little beyond its edges.
            const double x = random.between (-80.0, backgroundWidth + 80.0);
            const double y = random.between (-50.0, backgroundHeight + 50.0);
            s.length = random.between (family.minLength, family.maxLength);
            s.start = alongStreak (x, y) - 0.5 * s.length;
            s.centre = acrossStreak (x, y);
            s.halfWidth = random.between (family.minHalfWidth, family.maxHalfWidth);
            s.shade = 1.0 + family.shadeRange * random.centred() * (random.unit() < 0.2 ? 1.8 : 1.0);
            s.shadeDrift = 0.5 * family.shadeRange * random.centred();
            s.hue = family.hueRange * random.centred();
            s.opacity = random.between (family.minOpacity, family.maxOpacity);
            s.wobble = random.between (0.3, 1.6);
            s.dryEnd = random.between (0.15, 0.45);
            s.seed = random.next();

            const int tracks = (int) std::floor (2.0 * s.halfWidth) + 6;
            for (int i = 0; i < tracks; ++i)
            {
                s.bristles.push_back (random.centred());
                s.loads.push_back (1.0 - s.dryEnd * random.unit());
            }

            return s;
        }

        struct Planes
        {
            std::vector<double> shade, hue;
        };

        void paintStroke (Planes& planes, const Stroke& s)
        {
            // The stroke's bounding box in pixels.
            const double reach = s.halfWidth + s.wobble + 3.0;
            double minX = 1.0e9, maxX = -1.0e9, minY = 1.0e9, maxY = -1.0e9;
            for (const double along : { s.start, s.start + s.length })
            {
                for (const double across : { s.centre - reach, s.centre + reach })
                {
                    const double x = along * streakCos - across * streakSin;
                    const double y = along * streakSin + across * streakCos;
                    minX = std::min (minX, x);
                    maxX = std::max (maxX, x);
                    minY = std::min (minY, y);
                    maxY = std::max (maxY, y);
                }
            }

            const int x0 = std::max (0, (int) std::floor (minX)), x1 = std::min (backgroundWidth - 1, (int) std::ceil (maxX));
            const int y0 = std::max (0, (int) std::floor (minY)), y1 = std::min (backgroundHeight - 1, (int) std::ceil (maxY));
            const int tracks = (int) s.bristles.size();

            for (int py = y0; py <= y1; ++py)
            {
                for (int px = x0; px <= x1; ++px)
                {
                    const double x = px + 0.5, y = py + 0.5;
                    const double t = (alongStreak (x, y) - s.start) / s.length; // 0..1 along the stroke
                    if (t <= 0.0 || t >= 1.0)
                        continue;

                    // Across the stroke, with a slow sideways wander of the brush.
                    const double d = acrossStreak (x, y) - s.centre - s.wobble * streakNoise (t * s.length, 0.0, 90.0, 1.0, s.seed);
                    const double distance = std::abs (d);
                    if (distance > s.halfWidth + 1.5)
                        continue;

                    // The bristle track under this pixel, blended with its neighbour.
                    const double trackPosition = std::min ((double) tracks - 1.001, std::max (0.0, d + s.halfWidth + 2.0));
                    const int track = (int) trackPosition;
                    const double between = trackPosition - track;
                    const double bristle = s.bristles[(size_t) track] * (1.0 - between) + s.bristles[(size_t) track + 1] * between;
                    const double bristleSlope = s.bristles[(size_t) track + 1] - s.bristles[(size_t) track];
                    const double load = s.loads[(size_t) track] * (1.0 - between) + s.loads[(size_t) track + 1] * between;

                    // Coverage: soft sides, a quick touch-down, a dry, ragged end
                    // where the tracks run out of paint one by one, and gaps
                    // between bristle marks.
                    const double side = smoothStep (s.halfWidth + 1.2, s.halfWidth - 1.2, distance);
                    const double touchDown = smoothStep (0.0, 0.05, t);
                    const double dry = smoothStep (load, load - 0.08, t);
                    const double streakiness = 0.82 + 0.18 * streakNoise (t * s.length, d, 55.0, 1.3, s.seed ^ 0x5851F42Dull);
                    const double alpha = s.opacity * side * touchDown * dry * clamp01 (streakiness + 0.1 * bristle);
                    if (alpha <= 0.0)
                        continue;

                    // Shade: the stroke's own, drifting along its length; the
                    // bristle tracks, each a little groove or ridge whose upper
                    // side catches the light; and the ridges of paint along the
                    // stroke's sides, lit from above (the upper ridge bright, the
                    // lower one in shadow).
                    const double ridge = smoothStep (s.halfWidth - 3.0, s.halfWidth - 0.8, distance);
                    const double lit = d < 0.0 ? 0.09 : -0.11;
                    const double shade = s.shade + s.shadeDrift * (t - 0.5) + 0.09 * bristle
                                         + 0.03 * streakNoise (t * s.length, d, 40.0, 2.5, s.seed ^ 0x2545F491ull)
                                         + ridge * lit - 0.07 * bristleSlope;

                    const size_t index = (size_t) py * (size_t) backgroundWidth + (size_t) px;
                    planes.shade[index] += (shade - planes.shade[index]) * alpha;
                    planes.hue[index] += (s.hue - planes.hue[index]) * alpha;
                }
            }
        }

        std::uint8_t toByte (double value)
        {
            return (std::uint8_t) std::floor (std::min (255.0, std::max (0.0, value)) + 0.5);
        }
    } // namespace

    Image makeBackground()
    {
        constexpr int w = backgroundWidth, h = backgroundHeight;
        Planes planes;
        planes.shade.resize ((size_t) w * h);
        planes.hue.resize ((size_t) w * h);

        // The ground coat: broad, slow variations.
        for (int py = 0; py < h; ++py)
        {
            for (int px = 0; px < w; ++px)
            {
                const double u = alongStreak (px + 0.5, py + 0.5), v = acrossStreak (px + 0.5, py + 0.5);
                const size_t index = (size_t) py * w + (size_t) px;
                planes.shade[index] = 1.0 + 0.05 * streakNoise (u, v, 240.0, 30.0, 0x67726f75ull);
                planes.hue[index] = 0.5 * streakNoise (u, v, 300.0, 60.0, 0x68756521ull);
            }
        }

        // Broad strokes first, then medium ones, then thin streaks on top.
        const StrokeFamily families[] = {
            { 70, 12.0, 28.0, 220.0, 480.0, 0.12, 0.8, 0.75, 0.95 },
            { 170, 4.5, 12.0, 100.0, 300.0, 0.16, 1.0, 0.65, 0.95 },
            { 60, 1.2, 3.5, 80.0, 260.0, 0.16, 1.0, 0.45, 0.85 },
        };

        Random random (0x566f726c656b21ull);
        for (const auto& family : families)
            for (int i = 0; i < family.count; ++i)
                paintStroke (planes, makeStroke (random, family));

        // Colour: the shade scales the mean colour; yellow hues lift red and
        // blue, green ones lower them; lighter paint leans towards yellow.
        std::vector<double> colour ((size_t) w * h * 3);
        for (size_t i = 0; i < (size_t) w * h; ++i)
        {
            const double u = alongStreak ((double) (i % w) + 0.5, (double) (i / w) + 0.5);
            const double v = acrossStreak ((double) (i % w) + 0.5, (double) (i / w) + 0.5);

            // Fine bristle grain over everything, and a trace of noise from pixel to pixel.
            const double grain = 0.05 * streakNoise (u, v, 45.0, 1.0, 0x67726169ull)
                                 + 0.025 * streakNoise (u, v, 14.0, 0.8, 0x6e5f3221ull)
                                 + 0.008 * latticeValue ((std::int64_t) i, 0, 0x6e6f6973ull);
            const double shade = planes.shade[i] * (1.0 + grain);
            const double hue = planes.hue[i] + 2.0 * (planes.shade[i] - 1.0);

            colour[i * 3 + 0] = backgroundMeanColour[0] * shade * (1.0 + 0.12 * hue);
            colour[i * 3 + 1] = backgroundMeanColour[1] * shade * (1.0 - 0.015 * hue);
            colour[i * 3 + 2] = backgroundMeanColour[2] * shade * (1.0 + 0.2 * hue);
        }

        // Scale each channel so that the mean of the rounded, clipped bytes is
        // the mean colour; a few rounds settle the effect of the clipping.
        std::array<double, 3> gain { 1.0, 1.0, 1.0 };
        for (int round = 0; round < 4; ++round)
        {
            std::array<double, 3> sum { 0.0, 0.0, 0.0 };
            for (size_t i = 0; i < colour.size(); ++i)
                sum[i % 3] += toByte (colour[i] * gain[i % 3]);

            for (int c = 0; c < 3; ++c)
                gain[(size_t) c] *= backgroundMeanColour[(size_t) c] / (sum[(size_t) c] / ((double) w * h));
        }

        Image image;
        image.name = "background";
        image.width = w;
        image.height = h;
        image.rgba.resize ((size_t) w * h * 4);
        for (size_t i = 0; i < (size_t) w * h; ++i)
        {
            for (size_t c = 0; c < 3; ++c)
                image.rgba[i * 4 + c] = toByte (colour[i * 3 + c] * gain[c]);
            image.rgba[i * 4 + 3] = 255;
        }

        return image;
    }
} // namespace imagegen
