#include "KitGen.h"
#include "common/SplitMix64.h"

#include <algorithm>
#include <cmath>

namespace kitgen
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double twoPi = 2.0 * pi;
        constexpr double rate = (double) sampleRate;

        //==============================================================================
        // The same sequence on every platform.
        class Random : public SplitMix64
        {
        public:
            using SplitMix64::SplitMix64;

            // Uniform in [-1, 1).
            double bipolar() { return 2.0 * unit() - 1.0; }
        };

        // White noise for two channels: a shared part and a small independent
        // part per channel, so that the image is wide but stays centred.
        class StereoNoise
        {
        public:
            StereoNoise (std::uint64_t seed, double width)
                : shared (seed), left (seed ^ 0x6C656674ull), right (seed ^ 0x72696768ull),
                  sharedGain (std::sqrt (1.0 - width * width)), ownGain (width)
            {
            }

            void next (double& l, double& r)
            {
                const double s = shared.bipolar() * sharedGain;
                l = s + left.bipolar() * ownGain;
                r = s + right.bipolar() * ownGain;
            }

        private:
            Random shared, left, right;
            double sharedGain, ownGain;
        };

        //==============================================================================
        // Second-order filter (the usual bilinear-transform designs), transposed
        // direct form II.
        class Biquad
        {
        public:
            enum class Type
            {
                lowPass,
                highPass,
                bandPass
            };

            Biquad() = default;
            Biquad (Type type, double frequency, double q) { design (type, frequency, q); }

            void design (Type type, double frequency, double q)
            {
                const double w0 = twoPi * std::min (frequency, 0.45 * rate) / rate;
                const double cosW = std::cos (w0);
                const double alpha = std::sin (w0) / (2.0 * q);
                const double a0 = 1.0 + alpha;

                switch (type)
                {
                    case Type::lowPass:
                        b0 = b2 = (1.0 - cosW) * 0.5;
                        b1 = 1.0 - cosW;
                        break;
                    case Type::highPass:
                        b0 = b2 = (1.0 + cosW) * 0.5;
                        b1 = -(1.0 + cosW);
                        break;
                    case Type::bandPass:
                        b0 = alpha;
                        b1 = 0.0;
                        b2 = -alpha;
                        break;
                }

                a1 = -2.0 * cosW;
                a2 = 1.0 - alpha;
                b0 /= a0;
                b1 /= a0;
                b2 /= a0;
                a1 /= a0;
                a2 /= a0;
            }

            double process (double x)
            {
                const double y = b0 * x + z1;
                z1 = b1 * x - a1 * y + z2;
                z2 = b2 * x - a2 * y;
                return y;
            }

        private:
            double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
            double z1 = 0.0, z2 = 0.0;
        };

        using Type = Biquad::Type;

        //==============================================================================
        // Sine and band-limited square oscillators with a running phase (0..1).
        struct Sine
        {
            double phase = 0.0;

            double next (double frequency)
            {
                const double y = std::sin (twoPi * phase);
                phase += frequency / rate;
                phase -= std::floor (phase);
                return y;
            }
        };

        inline double polyBlep (double t, double dt)
        {
            if (t < dt)
            {
                t /= dt;
                return t + t - t * t - 1.0;
            }
            if (t > 1.0 - dt)
            {
                t = (t - 1.0) / dt;
                return t * t + t + t + 1.0;
            }
            return 0.0;
        }

        struct Square
        {
            double phase = 0.0;
            double frequency = 0.0;

            double next()
            {
                const double dt = frequency / rate;
                double y = phase < 0.5 ? 1.0 : -1.0;
                y += polyBlep (phase, dt);
                double shifted = phase + 0.5;
                shifted -= std::floor (shifted);
                y -= polyBlep (shifted, dt);
                phase += dt;
                phase -= std::floor (phase);
                return y;
            }
        };

        // A bank of square oscillators at unrelated frequencies, multiplied in
        // pairs (ring modulation) and summed: a dense, inharmonic, metallic
        // spectrum, the raw material of hi-hats and cymbals.
        class MetalBank
        {
        public:
            MetalBank (const std::vector<double>& frequencies, double detune, std::uint64_t seed)
            {
                Random rng (seed);
                for (double f : frequencies)
                {
                    Square s;
                    s.frequency = f * (1.0 + detune);
                    s.phase = 0.5 * (rng.bipolar() + 1.0);
                    oscillators.push_back (s);
                }
            }

            double next()
            {
                double ring = 0.0, sum = 0.0;
                for (std::size_t i = 0; i + 1 < oscillators.size(); i += 2)
                {
                    const double a = oscillators[i].next();
                    const double b = oscillators[i + 1].next();
                    ring += a * b;
                    sum += a + b;
                }
                const double pairs = (double) (oscillators.size() / 2);
                return (0.8 * ring + 0.2 * sum * 0.5) / pairs;
            }

        private:
            std::vector<Square> oscillators;
        };

        //==============================================================================
        struct Stereo
        {
            explicit Stereo (int frames) : l ((std::size_t) frames, 0.0), r ((std::size_t) frames, 0.0) {}

            int size() const { return (int) l.size(); }

            std::vector<double> l, r;
        };

        // Raised-sine rise from 0 to 1 over `seconds`.
        inline double attack (double t, double seconds)
        {
            if (t >= seconds)
                return 1.0;
            const double s = std::sin (0.5 * pi * t / seconds);
            return s * s;
        }

        inline double decay (double t, double seconds) { return std::exp (-t / seconds); }

        // The peak of the loudest pieces, the kick and the snare; every other
        // piece's level is given in dB under it. The processor adds the
        // voices that sound together, each at velocity / 127 of its sample,
        // times the volume. Struck together at full velocity, a kick, a
        // snare, a crash and the closed hi-hat peak up to 7.8 dB above a kick
        // alone; the loudest accent of vorlek-host's built-in performance
        // (kick, snare, closed hi-hat and a tom) peaks 7 dB above it. 8 dB
        // under full scale keeps both under full scale at the default volume,
        // the performance at -1 dBFS.
        constexpr double loudestPeakDb = -8.0;

        // Common ending of every sound: DC blocking, a short fade-in so that
        // the first sample is 0, a raised-cosine fade-out so that the tail
        // reaches silence, removal of what mean is left (with a Hann-shaped
        // correction that keeps both ends at 0), and scaling of the peak of
        // both channels to levelDb under (or at, for 0) loudestPeakDb.
        void finish (Stereo& s, double fadeInSeconds, double fadeOutSeconds, double levelDb)
        {
            const int n = s.size();
            const int fadeIn = std::max (1, (int) (fadeInSeconds * rate));
            const int fadeOut = std::max (1, std::min (n - 1, (int) (fadeOutSeconds * rate)));

            for (auto* channel : { &s.l, &s.r })
            {
                auto& x = *channel;

                Biquad dcBlock1 (Type::highPass, 18.0, 0.5412);
                Biquad dcBlock2 (Type::highPass, 18.0, 1.3066);
                for (auto& v : x)
                    v = dcBlock2.process (dcBlock1.process (v));

                for (int i = 0; i < n; ++i)
                {
                    double g = 1.0;
                    if (i < fadeIn)
                        g *= attack ((double) i, (double) fadeIn);
                    const int fromEnd = n - 1 - i;
                    if (fromEnd < fadeOut)
                    {
                        const double c = std::sin (0.5 * pi * (double) fromEnd / (double) fadeOut);
                        g *= c * c;
                    }
                    x[(std::size_t) i] *= g;
                }

                double sum = 0.0, windowSum = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    const double w = std::sin (pi * (double) i / (double) (n - 1));
                    sum += x[(std::size_t) i];
                    windowSum += w * w;
                }
                const double correction = sum / windowSum;
                for (int i = 0; i < n; ++i)
                {
                    const double w = std::sin (pi * (double) i / (double) (n - 1));
                    x[(std::size_t) i] -= correction * w * w;
                }
            }

            double peak = 0.0;
            for (int i = 0; i < n; ++i)
                peak = std::max ({ peak, std::abs (s.l[(std::size_t) i]), std::abs (s.r[(std::size_t) i]) });

            const double gain = peak > 0.0 ? std::pow (10.0, (loudestPeakDb + levelDb) / 20.0) / peak : 0.0;
            for (int i = 0; i < n; ++i)
            {
                s.l[(std::size_t) i] *= gain;
                s.r[(std::size_t) i] *= gain;
            }
        }

        //==============================================================================
        // Kick: a sine whose pitch falls fast from about 200 Hz to 47 Hz (the
        // thump), a short falling "knock" of the beater and a band of noise
        // for the click, gently saturated.
        Stereo kick (int frames)
        {
            Stereo out (frames);
            StereoNoise noise (0x4B69636Bull, 0.35);
            Biquad clickL (Type::bandPass, 3300.0, 0.9), clickR (Type::bandPass, 3300.0, 0.9);
            Sine body, knock;

            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;
                const double f = 47.0 + 105.0 * decay (t, 0.018) + 55.0 * decay (t, 0.0025);
                const double thump = body.next (f) * attack (t, 0.0006) * decay (std::max (0.0, t - 0.005), 0.036);
                const double beater = knock.next (240.0 + 850.0 * decay (t, 0.003)) * decay (t, 0.004);

                double nl, nr;
                noise.next (nl, nr);
                const double clickEnvelope = decay (t, 0.0022);
                const double common = thump + 0.3 * beater;

                out.l[(std::size_t) i] = std::tanh (1.7 * (common + 0.32 * clickL.process (nl) * clickEnvelope));
                out.r[(std::size_t) i] = std::tanh (1.7 * (common + 0.32 * clickR.process (nr) * clickEnvelope));
            }

            finish (out, 0.0004, 0.030, 0.0);
            return out;
        }

        // Snare: three drum-head modes (about 186, 327 and 471 Hz) with a small
        // pitch drop, the rattle of the wires (high-passed and band-passed
        // noise) and a short crack of the stick.
        Stereo snare (int frames)
        {
            Stereo out (frames);
            StereoNoise noise (0x536E6172ull, 0.4);
            Biquad wireBandL (Type::bandPass, 5200.0, 0.7), wireBandR (Type::bandPass, 5200.0, 0.7);
            Biquad wireHighL (Type::highPass, 2400.0, 0.7), wireHighR (Type::highPass, 2400.0, 0.7);
            Biquad crackL (Type::bandPass, 2700.0, 1.1), crackR (Type::bandPass, 2700.0, 1.1);
            Sine modeL[3], modeR[3];
            const double modes[3] = { 186.0, 327.0, 471.0 };
            const double modeGain[3] = { 0.75, 0.45, 0.2 };
            const double modeDecay[3] = { 0.05, 0.032, 0.02 };

            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;
                const double bend = 1.0 + 0.09 * decay (t, 0.008);

                double toneL = 0.0, toneR = 0.0;
                for (int m = 0; m < 3; ++m)
                {
                    const double g = modeGain[m] * decay (t, modeDecay[m]);
                    toneL += g * modeL[m].next (modes[m] * bend);
                    toneR += g * modeR[m].next (modes[m] * bend * 1.002);
                }

                double nl, nr;
                noise.next (nl, nr);
                const double wireEnvelope = attack (t, 0.0008) * (0.25 * decay (t, 0.008) + 0.75 * decay (t, 0.058));
                const double crackEnvelope = decay (t, 0.004);
                const double wiresL = 0.65 * wireBandL.process (nl) + 0.5 * wireHighL.process (nl);
                const double wiresR = 0.65 * wireBandR.process (nr) + 0.5 * wireHighR.process (nr);

                out.l[(std::size_t) i] = std::tanh (1.3 * (0.9 * toneL + 1.1 * wiresL * wireEnvelope + 0.6 * crackL.process (nl) * crackEnvelope));
                out.r[(std::size_t) i] = std::tanh (1.3 * (0.9 * toneR + 1.1 * wiresR * wireEnvelope + 0.6 * crackR.process (nr) * crackEnvelope));
            }

            finish (out, 0.0004, 0.05, 0.0);
            return out;
        }

        // Hi-hat: one pair of cymbals for both, open and closed. Six squares,
        // ring-modulated in pairs, high-passed and band-passed near 9 kHz, with
        // high noise; the right channel's oscillators run 0.4 % sharp.
        Stereo hiHat (int frames, bool open)
        {
            Stereo out (frames);
            const std::vector<double> metal { 281.0, 357.0, 430.0, 517.0, 583.0, 766.0 };
            MetalBank bankL (metal, 0.0, 0x48617431ull), bankR (metal, 0.004, 0x48617432ull);
            StereoNoise noise (open ? 0x4F484875ull : 0x43484875ull, 0.45);
            Biquad highL (Type::highPass, 6500.0, 0.7), highR (Type::highPass, 6500.0, 0.7);
            Biquad bandL (Type::bandPass, 9500.0, 0.9), bandR (Type::bandPass, 9500.0, 0.9);
            Biquad noiseL (Type::highPass, 7500.0, 0.7), noiseR (Type::highPass, 7500.0, 0.7);
            Biquad chickL (Type::bandPass, 3500.0, 1.0), chickR (Type::bandPass, 3500.0, 1.0);

            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;
                const double envelope = open ? attack (t, 0.0006) * (0.35 * decay (t, 0.02) + 0.65 * decay (t, 0.125))
                                             : attack (t, 0.0004) * (0.6 * decay (t, 0.010) + 0.4 * decay (t, 0.028));
                const double chick = (open ? 0.12 : 0.3) * decay (t, 0.0025);

                double nl, nr;
                noise.next (nl, nr);
                const double ml = bandL.process (highL.process (bankL.next()));
                const double mr = bandR.process (highR.process (bankR.next()));

                out.l[(std::size_t) i] = envelope * (ml + 0.35 * noiseL.process (nl)) + chick * chickL.process (nl);
                out.r[(std::size_t) i] = envelope * (mr + 0.35 * noiseR.process (nr)) + chick * chickR.process (nr);
            }

            // Hi-hats play on every step: they sit under the kick and snare.
            finish (out, 0.0003, open ? 0.1 : 0.02, open ? -4.0 : -5.0);
            return out;
        }

        // Ride: the ping of the stick, a slowly fading wash of eight ring-
        // modulated squares and high noise, and a bell of five inharmonic
        // partials (about 623 Hz and up) that beat slowly between the channels.
        Stereo ride (int frames)
        {
            Stereo out (frames);
            const std::vector<double> metal { 307.0, 389.0, 458.0, 541.0, 626.0, 719.0, 853.0, 977.0 };
            MetalBank bankL (metal, 0.0, 0x52696431ull), bankR (metal, 0.003, 0x52696432ull);
            StereoNoise noise (0x52696465ull, 0.5);
            Biquad highL (Type::highPass, 3500.0, 0.7), highR (Type::highPass, 3500.0, 0.7);
            Biquad bandL (Type::bandPass, 6500.0, 0.6), bandR (Type::bandPass, 6500.0, 0.6);
            Biquad pingL (Type::bandPass, 5200.0, 1.5), pingR (Type::bandPass, 5200.0, 1.5);
            Biquad sizzleL (Type::highPass, 8000.0, 0.7), sizzleR (Type::highPass, 8000.0, 0.7);
            const double bell[5] = { 623.0, 1507.0, 2261.0, 3392.0, 4870.0 };
            const double bellGain[5] = { 0.5, 0.35, 0.3, 0.2, 0.12 };
            const double bellDecay[5] = { 0.45, 0.3, 0.25, 0.18, 0.12 };
            Sine bellL[5], bellR[5];

            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;
                const double rise = attack (t, 0.001);
                const double washEnvelope = rise * (0.45 * decay (t, 0.025) + 0.55 * decay (t, 0.3));

                double tl = 0.0, tr = 0.0;
                for (int p = 0; p < 5; ++p)
                {
                    const double g = bellGain[p] * decay (t, bellDecay[p]);
                    tl += g * bellL[p].next (bell[p]);
                    tr += g * bellR[p].next (bell[p] + 0.7);
                }

                double nl, nr;
                noise.next (nl, nr);
                const double ping = 1.3 * decay (t, 0.004);
                const double sizzle = 0.15 * decay (t, 0.25);

                out.l[(std::size_t) i] = washEnvelope * bandL.process (highL.process (bankL.next())) + 0.4 * rise * tl
                                         + ping * pingL.process (nl) + sizzle * sizzleL.process (nl);
                out.r[(std::size_t) i] = washEnvelope * bandR.process (highR.process (bankR.next())) + 0.4 * rise * tr
                                         + ping * pingR.process (nr) + sizzle * sizzleR.process (nr);
            }

            finish (out, 0.0004, 0.2, -3.0);
            return out;
        }

        // Crash: noise and ring-modulated squares with a quick bloom and a long
        // fade. `bright` picks the thin, bright, shorter cymbal (higher metal,
        // filters near 8.5 kHz); otherwise a darker, fuller one whose low-pass
        // closes from 13 kHz towards 6 kHz as it fades.
        Stereo crash (int frames, bool bright)
        {
            Stereo out (frames);
            const std::vector<double> darkMetal { 211.0, 293.0, 367.0, 433.0, 512.0, 601.0, 687.0, 811.0 };
            const std::vector<double> brightMetal { 347.0, 419.0, 503.0, 587.0, 661.0, 749.0, 881.0, 1013.0 };
            const auto& metal = bright ? brightMetal : darkMetal;
            MetalBank bankL (metal, 0.0, bright ? 0x43723231ull : 0x43723131ull);
            MetalBank bankR (metal, 0.005, bright ? 0x43723232ull : 0x43723132ull);
            StereoNoise noise (bright ? 0x43726132ull : 0x43726131ull, 0.55);

            Biquad metalHighL (Type::highPass, bright ? 4000.0 : 1800.0, 0.7), metalHighR = metalHighL;
            Biquad noiseBandL (Type::bandPass, bright ? 8500.0 : 4200.0, bright ? 0.5 : 0.45), noiseBandR = noiseBandL;
            Biquad noiseHighL (Type::highPass, bright ? 4500.0 : 1500.0, 0.7), noiseHighR = noiseHighL;
            Biquad toneL (Type::lowPass, bright ? 15000.0 : 13000.0, 0.7), toneR = toneL;

            const double fastDecay = bright ? 0.04 : 0.07;
            const double slowDecay = bright ? 0.36 : 0.55;
            const double fastShare = bright ? 0.5 : 0.45;

            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;

                if (! bright && i % 32 == 0)
                {
                    const double cutoff = 6000.0 + 7000.0 * decay (t, 0.4);
                    toneL.design (Type::lowPass, cutoff, 0.7);
                    toneR.design (Type::lowPass, cutoff, 0.7);
                }

                const double envelope = attack (t, 0.004) * (fastShare * decay (t, fastDecay) + (1.0 - fastShare) * decay (t, slowDecay));

                double nl, nr;
                noise.next (nl, nr);
                const double l = 0.55 * metalHighL.process (bankL.next()) + 0.7 * (noiseBandL.process (nl) + 0.5 * noiseHighL.process (nl));
                const double r = 0.55 * metalHighR.process (bankR.next()) + 0.7 * (noiseBandR.process (nr) + 0.5 * noiseHighR.process (nr));

                out.l[(std::size_t) i] = envelope * toneL.process (l);
                out.r[(std::size_t) i] = envelope * toneR.process (r);
            }

            finish (out, 0.0005, bright ? 0.3 : 0.45, -1.0);
            return out;
        }

        // Tom: a head tuned to `pitch` with a bend down from 30 % above, its
        // next two modes (1.59 and 2.14 times the pitch, fading sooner), the
        // stick's attack and a little skin noise; the right channel 0.12 % sharp.
        Stereo tom (int frames, double pitch, double ring, std::uint64_t seed)
        {
            Stereo out (frames);
            StereoNoise noise (seed, 0.35);
            Biquad stickL (Type::bandPass, 1800.0, 0.7), stickR (Type::bandPass, 1800.0, 0.7);
            Biquad tickL (Type::highPass, 5000.0, 0.7), tickR (Type::highPass, 5000.0, 0.7);
            Biquad skinL (Type::bandPass, pitch * 2.6, 2.0), skinR (Type::bandPass, pitch * 2.6, 2.0);
            const double ratios[3] = { 1.0, 1.593, 2.136 };
            const double gains[3] = { 1.0, 0.32, 0.15 };
            const double decays[3] = { ring, 0.5 * ring, 0.3 * ring };
            Sine modeL[3], modeR[3];

            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;
                const double f = pitch * (1.0 + 0.3 * decay (t, 0.03));
                const double rise = attack (t, 0.0008);

                double bl = 0.0, br = 0.0;
                for (int m = 0; m < 3; ++m)
                {
                    const double g = gains[m] * decay (t, decays[m]);
                    bl += g * modeL[m].next (f * ratios[m]);
                    br += g * modeR[m].next (f * ratios[m] * 1.0012);
                }

                double nl, nr;
                noise.next (nl, nr);
                const double stick = 0.35 * decay (t, 0.006);
                const double tick = 0.15 * decay (t, 0.0015);
                const double skin = 0.12 * decay (t, 0.05);

                out.l[(std::size_t) i] = std::tanh (1.4 * (rise * bl + stick * stickL.process (nl) + tick * tickL.process (nl) + skin * skinL.process (nl)));
                out.r[(std::size_t) i] = std::tanh (1.4 * (rise * br + stick * stickR.process (nr) + tick * tickR.process (nr) + skin * skinR.process (nr)));
            }

            // Toms ring long and low: their peak sits 2 dB under the snare's
            // so that a fill does not jump out above it.
            finish (out, 0.0004, 0.12, -2.0);
            return out;
        }

        Sound quantise (const std::string& name, const Stereo& s)
        {
            Sound sound;
            sound.name = name;
            sound.frames = s.size();
            sound.pcm.resize ((std::size_t) s.size() * 2);
            for (int i = 0; i < s.size(); ++i)
            {
                const auto toPcm = [] (double v) { return (std::int16_t) std::clamp (std::lround (v * 32767.0), -32767L, 32767L); };
                sound.pcm[(std::size_t) i * 2] = toPcm (s.l[(std::size_t) i]);
                sound.pcm[(std::size_t) i * 2 + 1] = toPcm (s.r[(std::size_t) i]);
            }
            return sound;
        }

        void putLittleEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                out.push_back ((std::uint8_t) ((value >> (8 * i)) & 0xFF));
        }

        void putTag (std::vector<std::uint8_t>& out, const char* tag)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back ((std::uint8_t) tag[i]);
        }
    } // namespace

    //==============================================================================
    std::vector<Sound> generateKit()
    {
        // Toms a fourth apart: F3, C3 and G2.
        std::vector<Sound> kit;
        kit.push_back (quantise ("Snare", snare (9776)));
        kit.push_back (quantise ("Kick", kick (3995)));
        kit.push_back (quantise ("CHH", hiHat (4648, false)));
        kit.push_back (quantise ("OHH", hiHat (16651, true)));
        kit.push_back (quantise ("ride", ride (23311)));
        kit.push_back (quantise ("crash", crash (73013, false)));
        kit.push_back (quantise ("crash2", crash (53522, true)));
        kit.push_back (quantise ("hTom", tom (22209, 174.61, 0.13, 0x68546F6Dull)));
        kit.push_back (quantise ("mTom", tom (25784, 130.81, 0.15, 0x6D546F6Dull)));
        kit.push_back (quantise ("lTom", tom (27904, 98.0, 0.17, 0x6C546F6Dull)));
        return kit;
    }

    std::vector<std::uint8_t> encodeWav (const Sound& sound)
    {
        const std::uint32_t dataBytes = (std::uint32_t) sound.pcm.size() * 2u;
        std::vector<std::uint8_t> out;
        out.reserve (44 + dataBytes);

        putTag (out, "RIFF");
        putLittleEndian (out, 36u + dataBytes, 4);
        putTag (out, "WAVE");
        putTag (out, "fmt ");
        putLittleEndian (out, 16, 4);
        putLittleEndian (out, 1, 2); // PCM
        putLittleEndian (out, numChannels, 2);
        putLittleEndian (out, sampleRate, 4);
        putLittleEndian (out, sampleRate * numChannels * 2, 4);
        putLittleEndian (out, numChannels * 2, 2);
        putLittleEndian (out, 16, 2);
        putTag (out, "data");
        putLittleEndian (out, dataBytes, 4);

        for (const auto v : sound.pcm)
            putLittleEndian (out, (std::uint32_t) (std::uint16_t) v, 2);

        return out;
    }
} // namespace kitgen
