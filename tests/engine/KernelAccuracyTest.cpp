// How close the circuits' float kernels come to the same kernel algorithm computed in double
// precision, how much a full-scale 5 kHz sine aliases, and how far the make-up tables lie from
// the figures of the original scalar kernels (the glibc log1p). The "before" figures below were
// measured with those kernels; the kernels must do no worse.

#include "OriginalKernelFigures.h"

#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Host samples per block; after the 2x oversampler the kernels see 1024.
constexpr int block = 512;
constexpr double pi = juce::MathConstants<double>::pi;

//==============================================================================
// The kernel algorithm in double precision, with the circuit's own constants.

struct ReferenceRare
{
    // Approaches +-1 slowly: an input of 1 gives 0.5 and an input of 9 gives 0.9.
    static double f (double u) { return u / (1.0 + std::abs (u)); }
    static double antiderivative (double u) { return std::abs (u) - std::log1p (std::abs (u)); }
};

// As with the other two curves, the antiderivative is 0 at 0. A new ReferenceStage relies on that,
// since it starts with both input and antiderivative at 0.
struct ReferenceMedium
{
    static double f (double u) { return u / std::sqrt (1.0 + u * u); }
    static double antiderivative (double u) { return std::sqrt (1.0 + u * u) - 1.0; }
};

struct ReferenceWell
{
    static double f (double u)
    {
        return std::abs (u) <= 1.0 ? u - u * u * u / 3.0 : (u < 0.0 ? -2.0 / 3.0 : 2.0 / 3.0);
    }

    // The two branches meet at 5/12 for |u| = 1, and beyond it the integral grows by the flat
    // curve's 2/3 per unit. At u = 2 that is 2/3 + 5/12, about 1.083. A step at the joint would
    // show up as a false spike in the quotient.
    static double antiderivative (double u)
    {
        const double a = std::abs (u);
        return a <= 1.0 ? u * u / 2.0 - u * u * u * u / 12.0 : (a - 1.0) * 2.0 / 3.0 + 5.0 / 12.0;
    }
};

// Returns the mean of the curve between the previous input and this one, which is what lowers the
// aliasing. Samples must come in order, and each signal path needs a stage of its own.
struct ReferenceStage
{
    double input = 0.0, antiderivative = 0.0;

    template <typename Curve>
    double step (double u)
    {
        const double fu = Curve::antiderivative (u);
        const double delta = u - input;
        // A tiny or zero delta would make the quotient inaccurate or undefined, so the curve is
        // read at the midpoint instead. The threshold has to equal the float kernels', or the two
        // would be compared on different branches. From 0 to 1 the Medium curve gives (0.4142 - 0)
        // / 1.
        const double y = std::abs (delta) < 1.0e-5 ? Curve::f ((u + input) / 2.0) : (fu - antiderivative) / delta;
        input = u;
        antiderivative = fu;
        return y;
    }
};

// Holds the complete running state of one channel, so one instance must follow a signal from its
// first sample to its last.
struct ReferenceKernel
{
    double envelope = 0.0, grid = 0.0, interStage = 0.0, slewLast = 0.0;
    ReferenceStage stage1, stage2;

    // The circuit's shapedDrive, gridDepth and slewLimit must be set before the first step. From
    // the channel only coefficients are read, not its running state, so it does not matter that
    // the float kernel has already moved on.
    template <typename Curve>
    double step (const PreampCircuit& circuit, const CircuitChannel& channel, double x)
    {
        const double g = circuit.shapedDrive;
        envelope += (std::abs (x) - envelope) * (double) channel.biasCoefficient;
        // envelope / (envelope + 1) stays below 1, so the bias cannot exceed biasAmount * g
        // however loud the input is. An envelope of 1 gives half of that.
        const double bias = envelope / (envelope + 1.0) * (double) circuit.voicing.biasAmount * g;

        if (circuit.gridDepth > 0.0f)
        {
            // The charge rises only while the excess over the threshold is larger than the charge
            // itself, but it decays on every sample. The ceiling is applied after the decay, so a
            // strong input can hold the charge at exactly the ceiling.
            const double d = std::abs (x) - (double) circuit.gridThreshold;

            if (d > grid)
                grid += (d - grid) * (double) circuit.gridCharge;

            grid *= (double) circuit.gridDecay;
            grid = std::min ((double) circuit.gridCeiling, grid);
        }

        double y = stage1.step<Curve> (x + bias - grid * (double) circuit.gridDepth);

        if (circuit.voicing.interStageHighPassHz > 0.0f)
        {
            // A trapezoidal one-pole low-pass, subtracted from the signal to leave the high-pass.
            // With k = 1, a state of 0 and y = 1, v and lp are 0.5, the state becomes 1 and 0.5
            // passes; if y stays at 1, the next output is 0.
            const double k = (double) channel.interStageHighPass.g;
            const double v = (y - interStage) * k / (1.0 + k);
            const double lp = v + interStage;
            interStage = lp + v;
            y -= lp;
        }

        y = stage2.step<Curve> (1.6 * y + 0.5 * bias);

        if (circuit.slewLimit > 0.0f)
        {
            // The output may move by at most the limit per 2x sample, counted from the last
            // limited output. With a limit of 0.22, going from -0.667 towards 0.667 gives -0.447
            // first.
            const double limit = circuit.slewLimit;
            y = slewLast + juce::jlimit (-limit, limit, y - slewLast);
            slewLast = y;
        }

        return y;
    }
};

//==============================================================================
// Test signals at the host rate, 0.5 s each.

enum class Signal
{
    // The stored figures hold these enumerators as integers, so reordering them would compare each
    // figure with the wrong signal.
    music,
    sine100,
    sine1k,
    sweep
};

const char* signalName (Signal s)
{
    return s == Signal::music     ? "music"
           : s == Signal::sine100 ? "sine 100 Hz"
           : s == Signal::sine1k  ? "sine 1 kHz"
                                  : "sweep";
}

// The length is rounded down to whole blocks: 23552 samples at 48000 Hz. The fixed seed gives the
// same noise on every run, which the comparison with stored figures needs.
std::vector<float> makeSignal (Signal signal, double rate)
{
    const int length = (int) (0.5 * rate) / block * block;
    std::vector<float> x ((size_t) length);
    juce::Random random (4711);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;

        if (signal == Signal::music)
        {
            // Pink noise under three plucked harmonic notes that start every 125 ms.
            const float w = 2.0f * random.nextFloat() - 1.0f;
            p0 = 0.99765f * p0 + 0.099046f * w;
            p1 = 0.963f * p1 + 0.2965164f * w;
            p2 = 0.57f * p2 + 1.0526913f * w;
            double v = 0.05 * (p0 + p1 + p2 + 0.1848f * w);
            const double since = std::fmod (t, 0.125);
            const double notes[]{ 110.0, 164.8, 246.9 };

            for (const double f : notes)
                for (int h = 1; h <= 6; ++h)
                    v += 0.25 / h * std::exp (-since * 12.0 * h) * std::sin (2.0 * pi * f * h * t);

            // When the notes start together with the noise the sum can exceed full scale, so it is
            // clipped.
            x[(size_t) i] = (float) juce::jlimit (-1.0, 1.0, v);
        }
        else if (signal == Signal::sweep)
        {
            // Exponential, 20 Hz to 20 kHz, full scale.
            const double duration = length / rate, k = std::log (1000.0);
            // The phase is the integral of 20 * exp (k * t / duration), so the frequency rises a
            // thousandfold over the signal and passes about 632 Hz halfway.
            x[(size_t) i] = (float) std::sin (2.0 * pi * 20.0 * duration / k * (std::exp (k * t / duration) - 1.0));
        }
        else
        {
            x[(size_t) i] = (float) std::sin (2.0 * pi * (signal == Signal::sine100 ? 100.0 : 1000.0) * t);
        }
    }

    return x;
}

struct ErrorFigures
{
    double rms = 0.0, largest = 0.0;
};

// Drives the signal into the kernel of `page` as the circuit does (input gain, input high-pass,
// the 2x oversampler) and compares the float kernel's output with the double one, channel 0.
template <typename Reference>
ErrorFigures kernelError (int page, double rate, const std::vector<float>& signal, float drive)
{
    // The kernels are called directly here, so the values that depend on the drive have to be put
    // into the circuit by hand before the first block.
    PreampCircuit circuit;
    circuit.prepare (page, rate, block, 1);
    circuit.reset();

    const float g = std::pow (drive, circuit.voicing.driveCurve);
    circuit.shapedDrive = g;
    // The grid depth goes with the square of the shaped drive, so half of it gives a quarter of
    // the depth. The slew limit goes the other way: 21 times its base at g = 0, down to the base
    // itself at g = 1.
    circuit.gridDepth = circuit.voicing.gridAmount * g * g;
    circuit.slewLimit = circuit.voicing.slewBase > 0.0f ? (1.0f + 20.0f * (1.0f - g)) * circuit.voicing.slewBase : 0.0f;
    const float inputGain = std::pow (10.0f, g * circuit.voicing.driveDb / 20.0f) * circuit.voicing.inputScale;

    // The second argument is a power of two, so 1 means 2x.
    juce::dsp::Oversampling<float> oversampler (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                                true);
    oversampler.initProcessing (block);
    // A copy with its own state, so filtering here leaves the circuit's filter untouched.
    OnePole inputHighPass = circuit.channels[0].inputHighPass;
    ReferenceKernel reference;
    std::vector<float> chunk (block), kernelInput (2 * block);
    double sum = 0.0;
    ErrorFigures figures;
    long count = 0;

    for (size_t start = 0; start + block <= signal.size(); start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const float u = inputGain * signal[start + (size_t) i];
            // What remains after subtracting the low-pass is the high-passed input.
            chunk[(size_t) i] = u - inputHighPass.stepLowPass (u);
        }

        float* data[]{ chunk.data() };
        juce::dsp::AudioBlock<float> hostBlock (data, 1, block);
        auto up = oversampler.processSamplesUp (hostBlock);
        // The kernels overwrite their input, so it is saved first for the reference.
        std::copy (up.getChannelPointer (0), up.getChannelPointer (0) + 2 * block, kernelInput.begin());

        if (page == 0)
            circuit.processRare (up, 1);
        else if (page == 1)
            circuit.processMedium (up, 1);
        else
            circuit.processWell (up, 1);

        for (int i = 0; i < 2 * block; ++i)
        {
            // The reference steps through the same samples in the same order and keeps its state
            // across blocks, so the error includes any drift between the two states.
            const double expected =
                reference.step<Reference> (circuit, circuit.channels[0], (double) kernelInput[(size_t) i]);
            const double error = (double) up.getSample (0, i) - expected;
            sum += error * error;
            figures.largest = std::max (figures.largest, std::abs (error));
            ++count;
        }
    }

    // A signal shorter than one block yields no samples; the lower bound of 1 then gives 0 instead
    // of a division by zero.
    figures.rms = std::sqrt (sum / (double) std::max (1L, count));
    return figures;
}

// Pairs each page with its own curve; any page other than 0 and 1 is taken as Well.
ErrorFigures kernelErrorOfPage (int page, double rate, const std::vector<float>& signal, float drive)
{
    if (page == 0)
        return kernelError<ReferenceRare> (page, rate, signal, drive);
    if (page == 1)
        return kernelError<ReferenceMedium> (page, rate, signal, drive);
    return kernelError<ReferenceWell> (page, rate, signal, drive);
}

//==============================================================================
// The share of a full-scale 5 kHz sine's output energy at drive 1 that lies away from its
// harmonics (aliases and other non-harmonic products), in dB, through the whole circuit.
double nonHarmonicShareDb (int page, double rate)
{
    constexpr int order = 16, size = 1 << order;
    constexpr double frequency = 5000.0;
    // A quarter of a second, rounded down to whole blocks, is left out of the spectrum so that the
    // start-up does not count as non-harmonic energy.
    const int settle = (int) rate / 4 / block * block;

    PreampCircuit circuit;
    circuit.prepare (page, rate, block, 1);
    juce::AudioBuffer<float> buffer (1, block);
    std::vector<float> output;
    output.reserve ((size_t) (settle + size + block));

    for (int start = 0; (int) output.size() < settle + size; start += block)
    {
        // The phase comes from the running sample number, so the sine has no break between blocks.
        for (int i = 0; i < block; ++i)
            buffer.setSample (0, i, (float) std::sin (2.0 * pi * frequency * (start + i) / rate));

        circuit.processWhole (buffer, 1.0f, false);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    // Four-term Blackman-Harris window: side lobes below -92 dB.
    std::vector<float> spectrum (2 * size, 0.0f);

    for (int i = 0; i < size; ++i)
    {
        const double a = 2.0 * pi * i / (size - 1);
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2 * a) - 0.01168 * std::cos (3 * a);
        spectrum[(size_t) i] = (float) (w * output[(size_t) (settle + i)]);
    }

    juce::dsp::FFT fft (order);
    // JUCE's transform works in place and needs room for twice the FFT size, although only the
    // magnitudes in the first half are read.
    fft.performFrequencyOnlyForwardTransform (spectrum.data());

    double harmonic = 0.0, other = 0.0;
    const double binWidth = rate / size;

    for (int k = 1; k < size / 2; ++k)
    {
        const double f = k * binWidth;
        const double nearestHarmonic = std::round (f / frequency) * frequency;
        const double power = (double) spectrum[(size_t) k] * (double) spectrum[(size_t) k];

        // Eight bins on either side take in the window's main lobe. With 2x oversampling at 48000
        // Hz the harmonic at 75 kHz folds to 21 kHz, 1 kHz from the nearest multiple, and so
        // counts as other. The lowest ten bins count as neither, which keeps the leakage of a
        // constant offset out.
        if (nearestHarmonic > 0.0 && std::abs (f - nearestHarmonic) <= 8.0 * binWidth)
            harmonic += power;
        else if (f > 10.0 * binWidth)
            other += power;
    }

    return 10.0 * std::log10 (other / harmonic);
}

// The original figures are printed to four significant digits; a kernel within that rounding
// (or within a float rounding of full scale) of the original is as accurate.
double allowedError (double before) { return before * 1.0005 + 1.0e-7; }

// Both figures are checked because a rare large deviation hardly moves the rms, while a small
// constant one hardly moves the largest error.
TEST (KernelAccuracy, NoWorseThanTheOriginalKernelsAgainstDoublePrecision)
{
    std::printf ("page rate signal drive | rms before, now | largest before, now\n");

    for (const auto& before : kernelErrorsBefore)
    {
        const auto x = makeSignal ((Signal) before.signal, before.rate);
        const auto now = kernelErrorOfPage (before.page, before.rate, x, before.drive);
        std::printf ("%d %6.0f %-11s %.1f | %.3e %.3e | %.3e %.3e\n", before.page, before.rate,
                     signalName ((Signal) before.signal), before.drive, before.rms, now.rms, before.largest,
                     now.largest);

        EXPECT_LE (now.rms, allowedError (before.rms))
            << before.page << " " << before.rate << " " << before.signal << " " << before.drive;
        EXPECT_LE (now.largest, allowedError (before.largest))
            << before.page << " " << before.rate << " " << before.signal << " " << before.drive;
    }
}

TEST (KernelAccuracy, FiveKilohertzAliasesNoMore)
{
    for (const auto& before : aliasingBefore)
    {
        const double now = nonHarmonicShareDb (before.page, before.rate);
        std::printf ("page %d %6.0f Hz: non-harmonic energy %.3f dB before, %.3f dB now\n", before.page, before.rate,
                     before.nonHarmonicDb, now);
        // The share is in decibels and lower is better, so only a rise of more than 0.01 dB fails.
        EXPECT_LE (now, before.nonHarmonicDb + 0.01) << before.page << " " << before.rate;
    }
}

TEST (KernelAccuracy, MakeupTablesWithinAHundredthOfADecibel)
{
    for (const auto& before : tablesBefore)
    {
        // No audio is run: prepare alone has to leave the table filled.
        PreampCircuit circuit;
        circuit.prepare (before.page, before.rate, block, 2);
        float largest = 0.0f;

        for (int k = 0; k < PreampCircuit::makeupTableSize; ++k)
            largest = std::max (largest, std::abs (circuit.makeupTable[k] - before.table[(size_t) k]));

        std::printf ("page %d %6.0f Hz: largest table difference %.5f dB\n", before.page, before.rate, largest);
        // The figures are printed to 1e-4 dB.
        EXPECT_LE (largest, 0.01f + 5.0e-5f) << before.page << " " << before.rate;
    }
}
} // namespace
