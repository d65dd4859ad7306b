#include "engine/PreampCircuit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Corner frequencies are kept inside [lo, hi] so that no coefficient can become unstable.
inline double limitFrequency (double f, double lo, double hi) noexcept { return f < lo ? lo : std::min (f, hi); }

// (float) std::tan (pi f / rate). For the small angles of the high-passes the series to x^9 is
// within 3e-16 of tan x (its remainder below 1e-18) and std::tan within an ulp of it, so where a
// margin of 1e-14 around the series rounds to one float, std::tan's value rounds to it too;
// otherwise (about once in 10^6) std::tan is taken.
inline float onePoleG (double f, double rate) noexcept
{
    const double x = pi * f / rate;

    if (x > 0.0 && x <= 0.01)
    {
        const double y = x * x;
        const double t = x + x * y * (1.0 / 3.0 + y * (2.0 / 15.0 + y * (17.0 / 315.0 + y * (62.0 / 2835.0))));
        const float nearest = (float) t;
        const double margin = 1.0e-14 * t;

        if ((float) (t - margin) == nearest && (float) (t + margin) == nearest)
            return nearest;
    }

    return (float) std::tan (x);
}

// The Audio EQ Cookbook's peaking equaliser; the filter's states are left as they are. The sine
// and cosine of the centre are taken again only when the centre or the rate moved, and the
// coefficients only when one of the inputs did (each the same arithmetic as a fresh design).
// sameGain, when given, is another design (the other channel's) whose amplitude may be for this gain.
void setPeaking (Biquad& section, PeakingDesign& design, const PeakingDesign* sameGain, double centre, float gainDb,
                 float q, double rate) noexcept
{
    if (!design.angleKnown || design.centre != centre || design.rate != rate)
    {
        const double w = 2.0 * pi * centre / rate;
        design.sinW = std::sin (w);
        design.cosW = std::cos (w);
        design.centre = centre;
        design.rate = rate;
        design.angleKnown = true;
        design.coefficientsKnown = false;
    }

    if (!design.coefficientsKnown || design.gainDb != gainDb || design.q != q)
    {
        const bool shared = sameGain != nullptr && sameGain->coefficientsKnown && sameGain->gainDb == gainDb;
        const double A = shared ? sameGain->amplitude : std::pow (10.0, gainDb / 40.0);
        design.amplitude = A;
        const double alpha = design.sinW / (2.0 * q);
        const double n = 1.0 + alpha / A;
        design.b0 = (float) ((1.0 + alpha * A) / n);
        design.b1 = (float) (-2.0 * design.cosW / n);
        design.b2 = (float) ((1.0 - alpha * A) / n);
        design.a2 = (float) ((1.0 - alpha / A) / n);
        design.gainDb = gainDb;
        design.q = q;
        design.coefficientsKnown = true;
    }

    section.b0 = design.b0;
    section.b1 = design.b1;
    section.b2 = design.b2;
    section.a1 = design.b1;
    section.a2 = design.a2;
}

// (float) sqrt (sum / n) of the squares of x[0 .. n), summed in double in order. The squares are
// exact in double and not negative, so a sum in any order is within (n - 1) u (u = 2^-53) of the
// exact one, as the ordered sum is; the RMS of a sum in four strands is within (n + 4) u of the
// ordered one's. It is taken when a margin of eight times that around it rounds to one float,
// which the ordered result, inside the margin, then rounds to as well; otherwise (about once in
// 10^5 chunks) the sum is done in order.
float orderedRootMeanSquare (const float* x, int n) noexcept
{
    double strands[4]{};
    int i = 0;

    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            strands[k] += (double) x[i + k] * (double) x[i + k];

    for (; i < n; ++i)
        strands[0] += (double) x[i] * (double) x[i];

    const double rms = std::sqrt (((strands[0] + strands[1]) + (strands[2] + strands[3])) / n);
    const float nearest = (float) rms;
    const double margin = 8.0 * (n + 4) * (0.5 * std::numeric_limits<double>::epsilon()) * rms;

    if ((float) (rms - margin) == nearest && (float) (rms + margin) == nearest)
        return nearest;

    double sum = 0.0;

    for (int j = 0; j < n; ++j)
        sum += (double) x[j] * (double) x[j];

    return (float) std::sqrt (sum / n);
}

// The gain ramp's one-pole recurrence, c = c + (target - c) x coefficient for each of the n
// samples from current, into ramp; returns the last value. The recurrence is serial, but near its
// target each step moves the gain by the same few float steps for a while: a run of such values
// is guessed at once and kept as far as each value is the recurrence's step from the one before
// (checked independently for every sample, so what is kept is exactly what the recurrence gives).
float fillGainRamp (float* ramp, int n, float current, float target, float coefficient) noexcept
{
    const auto step = [target, coefficient] (float c) { return c + (target - c) * coefficient; };
    constexpr int shortestGuess = 8, serialSteps = 16;
    int i = 0;

    while (i < n)
    {
        const float next = step (current);
        ramp[i] = next;

        if (next == current)
        {
            // Every later step leaves the gain where it is as well.
            std::fill (ramp + i, ramp + n, current);
            return current;
        }

        // The increment lasts for about one float step of (target - c) x coefficient, which
        // the gain's own float steps (about |c| 2^-23 each) cover at the increment's pace.
        const float increment = next - current;
        const float lasting = std::abs (next) * (1.0f / 8388608.0f) / (std::abs (increment) * coefficient);
        const int left = n - i - 1;
        const int guess = lasting < (float) left ? (int) lasting : (lasting >= (float) left ? left : 0); // NaN: 0

        if (guess < shortestGuess)
        {
            // Far from the target: the recurrence as it is, for a while.
            current = next;
            const int end = std::min (n, i + 1 + serialSteps);

            for (++i; i < end; ++i)
            {
                current = step (current);
                ramp[i] = current;
            }

            continue;
        }

        for (int j = 1; j <= guess; ++j)
            ramp[i + j] = next + (float) j * increment;

        int kept = 1;
#if CHARREL_HAS_LANES
        const __m128 targets = _mm_set1_ps (target), coefficients = _mm_set1_ps (coefficient);

        for (; kept + 3 <= guess; kept += 4)
        {
            const __m128 before = _mm_loadu_ps (ramp + i + kept - 1);
            const __m128 stepped = _mm_add_ps (before, _mm_mul_ps (_mm_sub_ps (targets, before), coefficients));
            const int agreeing = _mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (ramp + i + kept), stepped));

            if (agreeing != 0xf)
                break; // the one-at-a-time check below finds where
        }
#endif

        while (kept <= guess && ramp[i + kept] == step (ramp[i + kept - 1]))
            ++kept;

        current = ramp[i + kept - 1];
        i += kept;
    }

    return current;
}

constexpr float interStageGain = 1.6f; // between the two kernel stages
constexpr double gainRampSeconds = 0.01;
} // namespace

PreampCircuit::PreampCircuit()
{
    // Unseeded noise until the first preparation seeds it.
    for (auto& channel : channels)
        channel.noise.setSeedRandomly();
}

PreampCircuit::~PreampCircuit() = default;

void PreampCircuit::prepare (int index, double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    kind = CircuitVoicing::kindForIndex (index);
    voicing = CircuitVoicing::forIndex (index);

    sampleRate = newSampleRate;
    numChannels = juce::jlimit (1, 2, newNumChannels);
    chunkSize = std::max (16, maximumBlockSize);

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) chunkSize);
    oversampledRate = 2.0 * sampleRate;

    kernelCapacity = 2 * chunkSize;
    kernelScratch.assign ((size_t) (2 * (4 * kernelCapacity + 8)), 0.0f);
    hissScratch.assign ((size_t) (2 * chunkSize), 0.0f);
    laneScratch.assign ((size_t) (2 * chunkSize), 0.0f);

    const double fs = sampleRate, fs2 = oversampledRate;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[c];
        channel.spread = c == 0 ? 0.98f : 1.02f;
        const float sp = channel.spread;

        channel.biasCoefficient = (float) (1.0 - std::exp (-2.0 * pi * sp * voicing.biasFollowHz / fs2));
        channel.dcBlocker.g = onePoleG (std::min (0.45 * fs, 8.0), fs);
        channel.hissLowPass.g = onePoleG (limitFrequency (voicing.hissLowPassHz, 5.0, 0.45 * fs), fs);

        if (voicing.interStageHighPassHz > 0.0f)
            channel.interStageHighPass.g =
                onePoleG (limitFrequency (sp * voicing.interStageHighPassHz, 5.0, 0.45 * fs2), fs2);

        channel.noise.setSeed ((juce::int64) index * 977 + 908556 + c);
    }

    updateCoefficients (0.0f, 0.0f);
    reset();
    calibrate();
    loudness.prepare (kind, voicing.inputScale, voicing.driveDb, voicing.driveCurve, interStageGain, sampleRate,
                      numChannels);
    gainRamp.assign ((size_t) chunkSize, 1.0f);
}

void PreampCircuit::updateCoefficients (float drive, float level) noexcept
{
    const float t = juce::jlimit (0.0f, 1.0f, 0.6f * drive + 0.4f * level);
    const float fi = voicing.inputHighPassHz + t * voicing.inputHighPassSlopeHz;
    const float fo = voicing.outputHighPassHz + t * voicing.outputHighPassSlopeHz;
    const float fl = std::max (2000.0f, (1.0f - thermalState * 0.14f * voicing.thermalSag)
                                            * (voicing.outputLowPassHz + t * voicing.outputLowPassSlopeHz));
    const double fs = sampleRate, top = 0.45 * fs;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[c];
        const float sp = channel.spread;

        channel.inputHighPass.g = onePoleG (limitFrequency (sp * fi, 5.0, top), fs);
        channel.outputHighPass.g = onePoleG (limitFrequency (sp * fo, 5.0, top), fs);
        channel.outputLowPass.g = onePoleG (limitFrequency (sp * fl, 5.0, top), fs);

        if (voicing.presenceDb > 0.0f)
            setPeaking (channel.presence, presenceDesigns[c], c > 0 ? &presenceDesigns[0] : nullptr,
                        limitFrequency (sp * voicing.presenceHz, 20.0, top), voicing.presenceDb * t,
                        std::max (voicing.presenceQ, 0.05f), fs);

        if (voicing.airDb > 0.0f)
            setPeaking (channel.air, airDesigns[c], c > 0 ? &airDesigns[0] : nullptr,
                        limitFrequency (sp * voicing.airHz, 20.0, top), voicing.airDb, std::max (voicing.airQ, 0.05f),
                        fs);
    }
}

void PreampCircuit::resetChannels() noexcept
{
    for (auto& channel : channels)
    {
        for (auto* section : { &channel.inputHighPass, &channel.outputHighPass, &channel.interStageHighPass,
                               &channel.outputLowPass, &channel.dcBlocker, &channel.hissLowPass })
            section->reset();

        channel.presence.reset();
        channel.air.reset();
        channel.biasEnvelope = 0.0f;
        channel.gridState = 0.0f;
        channel.slewLast = 0.0f;
        channel.stage1.reset();
        channel.stage2.reset();
    }

    thermalState = 0.0f;
}

void PreampCircuit::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();

    resetChannels();
    loudness.reset();
}

void PreampCircuit::processWhole (juce::AudioBuffer<float>& buffer, float drive, bool withGainStage) noexcept
{
    const int n = buffer.getNumSamples();
    const int ch = std::min (buffer.getNumChannels(), numChannels);

    if (n == 0 || ch <= 0 || oversampler == nullptr)
        return;

    slewBites = 0;
    slewSamples = 0;

    float* channelData[2]{};

    for (int c = 0; c < ch; ++c)
        channelData[c] = buffer.getWritePointer (c);

    for (int start = 0; start < n; start += chunkSize)
    {
        // Refers to the caller's channel data: no allocation.
        juce::AudioBuffer<float> chunk (channelData, ch, start, std::min (chunkSize, n - start));
        processChunk (chunk, drive, withGainStage);
    }
}

void PreampCircuit::processChunk (juce::AudioBuffer<float>& chunk, float drive, bool withGainStage) noexcept
{
    const int n = chunk.getNumSamples();
    const int ch = std::min (chunk.getNumChannels(), numChannels);

    // The oversampler and the gain buffer hold chunkSize samples; a longer chunk passes untouched.
    if (n <= 0 || ch <= 0 || oversampler == nullptr || n > chunkSize)
        return;

    const double fs = sampleRate;

    // 1. Drive.
    const float g = std::pow (juce::jlimit (0.0f, 1.0f, drive), voicing.driveCurve);
    shapedDrive = g;
    gridDepth = voicing.gridAmount * g * g;
    slewLimit = voicing.slewBase > 0.0f ? (1.0f + 20.0f * (1.0f - g)) * voicing.slewBase : 0.0f;
    const float driveGain = std::pow (10.0f, g * voicing.driveDb / 20.0f);
    const float inputGain = driveGain * voicing.inputScale;

    // 2. Output scale, from the thermal state before this chunk moves it.
    const float outputScale = (1.0f - thermalState * 0.1f * voicing.thermalSag) / (voicing.inputScale * interStageGain);

    // 3. Programme level: the loudest channel's RMS.
    float level = 0.0f;

    if (!chunk.hasBeenCleared())
    {
        level = std::max (level, orderedRootMeanSquare (chunk.getReadPointer (0), n));

        if (ch > 1)
            level = std::max (level, orderedRootMeanSquare (chunk.getReadPointer (1), n));
    }

    const float programmeLevel = juce::jlimit (0.0f, 1.0f, 4.0f * level);

    // 4. Thermal state: rises with 1.5 s towards g x level, falls with 4 s (factors per chunk length).
    if (voicing.thermalSag > 0.0f)
    {
        const float target = g * programmeLevel;

        if (thermalRate != fs || thermalLength != n)
        {
            thermalRate = fs;
            thermalLength = n;
            thermalRise = (float) std::exp (-((double) n / fs) / 1.5);
            thermalFall = (float) std::exp (-((double) n / fs) / 4.0);
        }

        const float k = target > thermalState ? thermalRise : thermalFall;
        thermalState += (1.0f - k) * (target - thermalState);
    }
    else
    {
        thermalState = 0.0f;
    }

    // 5. Moving filters, with the output low-pass already seeing the new thermal state.
    updateCoefficients (drive, programmeLevel);

    // 6. The loudness analysis reads the untouched input.
    if (withGainStage)
        loudness.analyse (chunk, ch, drive, true);

    // 7. Input stage.
    float* channelData[2]{ chunk.getWritePointer (0), ch > 1 ? chunk.getWritePointer (1) : nullptr };

#if CHARREL_HAS_LANES
    runInputStageLanes (channelData, ch, n, inputGain, withGainStage);
#else
    if (ch == 2)
        runInputStage<2> (channelData, n, inputGain);
    else
        runInputStage<1> (channelData, n, inputGain);
#endif

    // 8. The kernel at the 2x rate.
    {
        juce::dsp::AudioBlock<float> block (chunk.getArrayOfWritePointers(), (size_t) ch, (size_t) n);
        auto up = oversampler->processSamplesUp (block);

        if (kind == 0)
            processRare (up, ch);
        else if (kind == 1)
            processMedium (up, ch);
        else
            processWell (up, ch);

        oversampler->processSamplesDown (block);
    }

    // 9. Output stage; with the gain stage the hiss is filtered alongside (its white noise drawn
    // with the input stage), since it depends on nothing but the noise generators.
#if CHARREL_HAS_LANES
    runOutputStageLanes (channelData, ch, n, outputScale, withGainStage);
#else
    if (ch == 2)
        runOutputStage<2> (channelData, n, outputScale, withGainStage);
    else
        runOutputStage<1> (channelData, n, outputScale, withGainStage);
#endif

    if (!withGainStage)
        return;

    // 10. Gain stage: learn, then take the gain, so a first non-silent chunk already gets the model's.
    loudness.measureOutput (chunk, ch);
    loudness.learn (true);

    const float makeupGain = std::pow (10.0f, makeupDbAt (drive) / 20.0f);
    const float targetGain = loudness.outputGain (makeupGain);

    const float current = loudness.rampGain < 0.0f ? targetGain : loudness.rampGain;

    if (rampRate != fs)
    {
        rampRate = fs;
        rampCoefficient = (float) (1.0 - std::exp (-1.0 / (gainRampSeconds * fs)));
    }

    const float* ramp = gainRamp.data();
    loudness.rampGain = fillGainRamp (gainRamp.data(), n, current, targetGain, rampCoefficient);

    // The hiss follows the unshaped drive and the make-up gain, not the learned gain.
    const float hissDb = voicing.hissDbAtZero + (voicing.hissDbAtFull - voicing.hissDbAtZero) * drive;
    const float hissGain = 2.0f * std::pow (10.0f, hissDb / 20.0f) * makeupGain;

    for (int c = 0; c < ch; ++c)
    {
        float* x = channelData[c];
        const float* hiss = hissScratch.data() + (size_t) c * (size_t) chunkSize;

        lanes::forEachLane (n,
                            [&] (auto lane, int i)
                            {
                                using T = decltype (lane);
                                lanes::store (x + i, lanes::loadAs<T> (x + i) * lanes::loadAs<T> (ramp + i)
                                                         + lanes::loadAs<T> (hiss + i) * lanes::constant<T> (hissGain));
                            });
    }
}

template <int numStageChannels>
void PreampCircuit::runInputStage (float* const* samples, int n, float inputGain) noexcept
{
    OnePole highPass[numStageChannels];

    for (int c = 0; c < numStageChannels; ++c)
        highPass[c] = channels[c].inputHighPass;

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numStageChannels; ++c)
        {
            const float u = inputGain * samples[c][i];
            samples[c][i] = u - highPass[c].stepLowPass (u);
        }
    }

    for (int c = 0; c < numStageChannels; ++c)
        channels[c].inputHighPass = highPass[c];
}

namespace
{
// juce::Random::nextFloat, stepped on a local copy of the generator's seed.
inline float nextNoise (juce::uint64& seed) noexcept
{
    seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
    const auto result = static_cast<float> (static_cast<juce::uint32> (seed >> 16)) / 4294967296.0f;
    return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
}
} // namespace

template <int numStageChannels>
void PreampCircuit::runOutputStage (float* const* samples, int n, float outputScale, bool withHiss) noexcept
{
    const bool withPresence = voicing.presenceDb > 0.0f;
    const bool withAir = voicing.airDb > 0.0f;

    OnePole dcBlocker[numStageChannels], highPass[numStageChannels], lowPass[numStageChannels],
        hissLowPass[numStageChannels];
    Biquad presence[numStageChannels], air[numStageChannels];
    juce::uint64 seed[numStageChannels];
    float* hiss[numStageChannels];

    for (int c = 0; c < numStageChannels; ++c)
    {
        auto& channel = channels[c];
        dcBlocker[c] = channel.dcBlocker;
        highPass[c] = channel.outputHighPass;
        lowPass[c] = channel.outputLowPass;
        hissLowPass[c] = channel.hissLowPass;
        presence[c] = channel.presence;
        air[c] = channel.air;
        seed[c] = (juce::uint64) channel.noise.getSeed();
        hiss[c] = hissScratch.data() + (size_t) c * (size_t) chunkSize;
    }

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numStageChannels; ++c)
        {
            float y = outputScale * samples[c][i];
            y = dcBlocker[c].stepHighPass (y);
            y = highPass[c].stepHighPass (y);

            if (withPresence)
                y = presence[c].step (y);

            if (withAir)
                y = air[c].step (y);

            samples[c][i] = lowPass[c].stepLowPass (y);

            if (withHiss)
                hiss[c][i] = hissLowPass[c].stepLowPass (2.0f * nextNoise (seed[c]) - 1.0f);
        }
    }

    for (int c = 0; c < numStageChannels; ++c)
    {
        auto& channel = channels[c];
        channel.dcBlocker = dcBlocker[c];
        channel.outputHighPass = highPass[c];
        channel.outputLowPass = lowPass[c];
        channel.hissLowPass = hissLowPass[c];
        channel.presence = presence[c];
        channel.air = air[c];

        if (withHiss)
            channel.noise.setSeed ((juce::int64) seed[c]);
    }
}

template <typename Curve>
void PreampCircuit::processKernel (juce::dsp::AudioBlock<float>& block, int numBlockChannels) noexcept
{
    const int n = (int) block.getNumSamples();
    const int numKernelChannels = std::min (numBlockChannels, 2);

    if (kernelCapacity <= 0 || numKernelChannels <= 0)
        return;

    int bites = 0;

    // Every section carries its state in the channel records, so a long block runs in pieces.
    for (int start = 0; start < n; start += kernelCapacity)
    {
        const int length = std::min (kernelCapacity, n - start);
        float* segment[2]{ block.getChannelPointer (0) + start,
                           numKernelChannels > 1 ? block.getChannelPointer (1) + start : nullptr };

        if (numKernelChannels == 2)
            processKernelSegment<Curve, 2> (segment, length, bites);
        else
            processKernelSegment<Curve, 1> (segment, length, bites);
    }

    if (slewLimit > 0.0f)
    {
        slewSamples += n * numKernelChannels;
        slewBites += bites;
    }
}

// The kernel in passes over a segment: the recurrences (bias envelope, grid charge, inter-stage
// high-pass, slew limiter) one sample at a time with the channels side by side, everything between
// them in lane groups. Each sample sees exactly the operations of the one-sample description, in
// the same order; only independent work is regrouped.
template <typename Curve, int numKernelChannels>
void PreampCircuit::processKernelSegment (float* const* samples, int n, int& bites) noexcept
{
    using lanes::constant;

    float* bias[2]{};
    float* grid[2]{};
    float* stageInput[2]{};
    float* auxiliary[2]{};

    for (int c = 0; c < numKernelChannels; ++c)
    {
        float* base = kernelScratch.data() + (size_t) c * (size_t) (4 * kernelCapacity + 8);
        bias[c] = base;
        grid[c] = bias[c] + kernelCapacity;
        stageInput[c] = grid[c] + kernelCapacity + 4;
        auxiliary[c] = stageInput[c] + kernelCapacity + 4;
    }

    // Bias envelope and grid blocking, side by side (without grid blocking the charge holds).
    const float depth = gridDepth;
    {
        float envelope[numKernelChannels], follow[numKernelChannels], charge[numKernelChannels];

        for (int c = 0; c < numKernelChannels; ++c)
        {
            envelope[c] = channels[c].biasEnvelope;
            follow[c] = channels[c].biasCoefficient;
            charge[c] = channels[c].gridState;
        }

        if (depth > 0.0f)
        {
            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < numKernelChannels; ++c)
                {
                    const float x = samples[c][i];
                    envelope[c] = envelope[c] + (std::abs (x) - envelope[c]) * follow[c];
                    bias[c][i] = envelope[c];

                    // Branch-free: the charge rises only while |x| - threshold exceeds it.
                    const float d = std::abs (x) - gridThreshold;
                    const float raised = charge[c] + (d - charge[c]) * gridCharge;
                    charge[c] = d > charge[c] ? raised : charge[c];
                    charge[c] *= gridDecay;
                    charge[c] = std::min (gridCeiling, charge[c]);
                    grid[c][i] = charge[c];
                }
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < numKernelChannels; ++c)
                {
                    envelope[c] = envelope[c] + (std::abs (samples[c][i]) - envelope[c]) * follow[c];
                    bias[c][i] = envelope[c];
                }
            }

            for (int c = 0; c < numKernelChannels; ++c)
                std::fill (grid[c], grid[c] + n, charge[c]);
        }

        for (int c = 0; c < numKernelChannels; ++c)
        {
            channels[c].biasEnvelope = envelope[c];
            channels[c].gridState = charge[c];
        }
    }

    // The bias from the envelope, the first stage's input and the first stage.
    const float amount = voicing.biasAmount, g = shapedDrive;

    for (int c = 0; c < numKernelChannels; ++c)
    {
        float* b = bias[c];
        float* u = stageInput[c];
        const float* x = samples[c];
        const float* q = grid[c];

        lanes::forEachLane (n,
                            [&] (auto lane, int i)
                            {
                                using T = decltype (lane);
                                const T e = lanes::loadAs<T> (b + i);
                                const T shift = e / (e + constant<T> (1.0f)) * constant<T> (amount) * constant<T> (g);
                                lanes::store (b + i, shift);
                                lanes::store (u + i, lanes::loadAs<T> (x + i) + shift
                                                         - lanes::loadAs<T> (q + i) * constant<T> (depth));
                            });

        antiAliasedBlock<Curve> (u, auxiliary[c], u, n, channels[c].stage1);
    }

    if (voicing.interStageHighPassHz > 0.0f)
    {
        // The one-pole step with its factor taken once per segment: the recurrence is what bounds
        // this loop's speed.
        OnePole highPass[numKernelChannels];
        float gain[numKernelChannels];

        for (int c = 0; c < numKernelChannels; ++c)
        {
            highPass[c] = channels[c].interStageHighPass;
            gain[c] = highPass[c].stepGain();
        }

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < numKernelChannels; ++c)
                stageInput[c][i] -= highPass[c].stepLowPass (stageInput[c][i], gain[c]);

        for (int c = 0; c < numKernelChannels; ++c)
            channels[c].interStageHighPass = highPass[c];
    }

    // The second stage.
    for (int c = 0; c < numKernelChannels; ++c)
    {
        float* u = stageInput[c];
        const float* b = bias[c];

        lanes::forEachLane (n,
                            [&] (auto lane, int i)
                            {
                                using T = decltype (lane);
                                lanes::store (u + i, constant<T> (interStageGain) * lanes::loadAs<T> (u + i)
                                                         + constant<T> (0.5f) * lanes::loadAs<T> (b + i));
                            });

        antiAliasedBlock<Curve> (u, auxiliary[c], samples[c], n, channels[c].stage2);
    }

    const float limit = slewLimit;

    if (limit > 0.0f)
    {
        float last[numKernelChannels];

        for (int c = 0; c < numKernelChannels; ++c)
            last[c] = channels[c].slewLast;

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < numKernelChannels; ++c)
            {
                // The step limited to [-limit, limit] as juce::jlimit does, written so that it
                // compiles to min and max instead of branches on the signal.
                const float step = samples[c][i] - last[c];
                bites += std::abs (step) > limit ? 1 : 0;
                const float belowUpper = limit < step ? limit : step;
                const float limited = -limit > belowUpper ? -limit : belowUpper;
                last[c] = last[c] + limited;
                samples[c][i] = last[c];
            }
        }

        for (int c = 0; c < numKernelChannels; ++c)
            channels[c].slewLast = last[c];
    }
}

void PreampCircuit::processRare (juce::dsp::AudioBlock<float>& block, int numBlockChannels) noexcept
{
    processKernel<RareCurve> (block, numBlockChannels);
}

void PreampCircuit::processMedium (juce::dsp::AudioBlock<float>& block, int numBlockChannels) noexcept
{
    processKernel<MediumCurve> (block, numBlockChannels);
}

void PreampCircuit::processWell (juce::dsp::AudioBlock<float>& block, int numBlockChannels) noexcept
{
    processKernel<WellCurve> (block, numBlockChannels);
}

void PreampCircuit::feedIdle (const juce::AudioBuffer<float>& input, int numInputChannels, int numSamples) noexcept
{
    // Counted in unsigned arithmetic so that a session of any length wraps instead of overflowing;
    // 2^32 is a multiple of 4, so the one-in-four rhythm carries on across the wrap.
    const auto k = (unsigned int) idleFeedCounter;
    idleFeedCounter = (int) (k + 1u);

    if ((k & 3u) != 0)
        return;

    const int ch = std::min ({ numInputChannels, numChannels, input.getNumChannels() });
    const int length = std::min (numSamples, input.getNumSamples());

    if (length < 1 || ch < 1)
        return;

    for (int start = 0; start < length; start += chunkSize)
    {
        const float* channelData[2]{};

        for (int c = 0; c < ch; ++c)
            channelData[c] = input.getReadPointer (c, start);

        loudness.analyse (channelData, std::min (chunkSize, length - start), ch, 0.0f, false);
        loudness.learn (false);
    }
}

#if CHARREL_HAS_LANES
namespace
{
// One-poles and biquads of up to four independent filters in lanes: the channels, or two
// consecutive sections of the chain, or the channels and the hiss filters beside them. Each lane
// does exactly the one-filter arithmetic.
struct OnePoleLanes
{
    lanes::Float4 gain, s; // gain: each filter's OnePole::stepGain

    inline lanes::Float4 stepLowPass (lanes::Float4 x) noexcept
    {
        const lanes::Float4 v = (x - s) * gain;
        const lanes::Float4 lp = v + s;
        s = lp + v;
        return lp;
    }

    inline lanes::Float4 stepHighPass (lanes::Float4 x) noexcept { return x - stepLowPass (x); }
};

struct BiquadLanes
{
    lanes::Float4 b0, b1, b2, a1, a2, z1, z2;

    inline lanes::Float4 step (lanes::Float4 x) noexcept
    {
        const lanes::Float4 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// One sample of two channels, {x0[i], x1[i], 0, 0}.
inline __m128 loadPair (const float* x0, const float* x1, int i) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (x0 + i), _mm_load_ss (x1 + i));
}

// Lanes 0 and 1 into x0[i] and x1[i]; lane 0 written last, so that a mono x1 == x0 keeps it.
inline void storePair (__m128 y, float* x0, float* x1, int i) noexcept
{
    _mm_store_ss (x1 + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    _mm_store_ss (x0 + i, y);
}

// All ones in lanes 0 and 1 when low, in lanes 2 and 3 when high.
inline __m128 halves (bool low, bool high) noexcept
{
    const int l = low ? -1 : 0, h = high ? -1 : 0;
    return _mm_castsi128_ps (_mm_set_epi32 (h, h, l, l));
}

inline __m128 keepWhere (__m128 mask, __m128 updated, __m128 previous) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, updated), _mm_andnot_ps (mask, previous));
}

struct Quad
{
    alignas (16) float v[4]{};

    lanes::Float4 get() const noexcept { return { _mm_load_ps (v) }; }
    void set (lanes::Float4 x) noexcept { _mm_store_ps (v, x.v); }
};

// Gathers the given one-poles (null: an idle lane) into lanes, and writes them back. The lanes
// are put together in registers: four scalar stores read back as one vector would wait for them.
OnePoleLanes gather (OnePole* const (&filters)[4]) noexcept
{
    const auto gain = [&] (int k) { return filters[k] != nullptr ? filters[k]->stepGain() : 0.0f; };
    const auto state = [&] (int k) { return filters[k] != nullptr ? filters[k]->s : 0.0f; };
    return { { _mm_setr_ps (gain (0), gain (1), gain (2), gain (3)) },
             { _mm_setr_ps (state (0), state (1), state (2), state (3)) } };
}

void scatter (const OnePoleLanes& lanesOf, OnePole* const (&filters)[4]) noexcept
{
    Quad s;
    s.set (lanesOf.s);

    for (int k = 0; k < 4; ++k)
        if (filters[k] != nullptr)
            filters[k]->s = s.v[k];
}

BiquadLanes gather (Biquad* const (&filters)[4]) noexcept
{
    const auto lanesOf = [&] (float Biquad::*field)
    {
        const auto at = [&] (int k) { return filters[k] != nullptr ? (*filters[k]).*field : 0.0f; };
        return lanes::Float4{ _mm_setr_ps (at (0), at (1), at (2), at (3)) };
    };

    return { lanesOf (&Biquad::b0), lanesOf (&Biquad::b1), lanesOf (&Biquad::b2), lanesOf (&Biquad::a1),
             lanesOf (&Biquad::a2), lanesOf (&Biquad::z1), lanesOf (&Biquad::z2) };
}

void scatter (const BiquadLanes& lanesOf, Biquad* const (&filters)[4]) noexcept
{
    Quad z1, z2;
    z1.set (lanesOf.z1);
    z2.set (lanesOf.z2);

    for (int k = 0; k < 4; ++k)
    {
        if (filters[k] != nullptr)
        {
            filters[k]->z1 = z1.v[k];
            filters[k]->z2 = z2.v[k];
        }
    }
}

// The generator step of nextNoise, returning the 32 bits it turns into a float.
inline juce::uint32 nextNoiseBits (juce::uint64& seed) noexcept
{
    seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
    return static_cast<juce::uint32> (seed >> 16);
}

// 2 nextNoise - 1 of the generator bits in each lane: the unsigned 32-bit value is its two 16-bit
// halves, exact as floats, summed with one rounding as the conversion of the whole does; the
// scaling by 2^-32 is exact either way.
inline __m128 whiteNoise (__m128i bits) noexcept
{
    const __m128 high = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (bits, 16)), _mm_set1_ps (65536.0f));
    const __m128 low = _mm_cvtepi32_ps (_mm_and_si128 (bits, _mm_set1_epi32 (0xffff)));
    const __m128 r = _mm_mul_ps (_mm_add_ps (high, low), _mm_set1_ps (1.0f / 4294967296.0f));
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 limited =
        keepWhere (_mm_cmpeq_ps (r, one), _mm_set1_ps (1.0f - std::numeric_limits<float>::epsilon()), r);
    return _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), limited), one);
}

// The input high-pass of both channels, and with drawNoise the white noise of the chunk's hiss,
// {w0, w1} per sample (w1 of no use for mono): the generators are serial but need nothing from
// the filter, so they run in the time the filter's recurrence leaves free.
template <bool drawNoise>
void inputHighPassLanes (OnePoleLanes& highPass, float* x0, float* x1, int n, float inputGain, float* noise,
                         juce::uint64 (&seed)[2], bool stereo) noexcept
{
    const lanes::Float4 gain = lanes::splat4 (inputGain);

    for (int i = 0; i < n; ++i)
    {
        const lanes::Float4 u = gain * lanes::Float4{ loadPair (x0, x1, i) };
        storePair ((u - highPass.stepLowPass (u)).v, x0, x1, i);

        if (drawNoise)
        {
            const juce::uint64 first = nextNoiseBits (seed[0]);
            const juce::uint64 second = stereo ? nextNoiseBits (seed[1]) : 0u;
            const __m128i bits = _mm_cvtsi64_si128 ((long long) (first | (second << 32)));
            _mm_storel_pi (reinterpret_cast<__m64*> (noise + 2 * i), whiteNoise (bits));
        }
    }
}

// f (std::integral_constant<int, k>{}) for k = 0 .. count - 1, unrolled.
template <int count, typename F, int... k>
inline void unrolledOver (F&& f, std::integer_sequence<int, k...>) noexcept
{
    (f (std::integral_constant<int, k>{}), ...);
}

template <int count, typename F>
inline void unrolled (F&& f) noexcept
{
    unrolledOver<count> (f, std::make_integer_sequence<int, count>{});
}

// The output stage's sections in three lane groups, software-pipelined: each group takes what the
// group before it gave on an earlier step, so that one step's work depends only on steps before
// it and the groups' recurrences overlap. On step i:
//   first:      the DC blockers (lanes 0-1) on sample i, the output high-passes (2-3) on i - 2
//               (from two steps back, so that no chain through the group's own lanes is longer
//               than its filters' recurrence);
//   equalisers: the first equaliser (0-1) on i - 3, the second (2-3) on i - 4 (when present);
//   last:       the output low-passes (0-1) and the hiss low-passes (2-3) on i - delay,
// with delay 5 for two equalisers, 4 for one and 3 for none. The last group's lanes go to x0, x1,
// hiss0 and hiss1 (x1 == x0 for mono keeps lane 0). noise holds {w0, w1} per sample (noiseStride
// 2); without the hiss (noiseStride 0) its first pair feeds the idle hiss lanes, whose factor is 0.
// At both ends of the chunk a lane group with no sample to take keeps its state.
template <int numEqualisers>
void outputChainLanes (OnePoleLanes& first, BiquadLanes& equalisers, OnePoleLanes& last, float* x0, float* x1,
                       const float* noise, int noiseStride, float outputScale, float* hiss0, float* hiss1,
                       int n) noexcept
{
    constexpr int delay = 3 + numEqualisers;
    const __m128 scale = _mm_set1_ps (outputScale), zero = _mm_setzero_ps();
    __m128 a = zero, b = zero; // the last outputs of the first and the equaliser groups
    __m128 aEarlier = zero;    // the first group's output a step before a

    // One step. takes says which lane halves have a sample of the chunk (bits: first group's low
    // and high half, the equalisers' low and high half, the last group): a constant on all but
    // the steps of a chunk shorter than the pipeline, where it is worked out per step.
    auto step = [&] (int i, auto takes)
    {
        const int t = takes();
        const bool firstLow = (t & 1) != 0, firstHigh = (t & 2) != 0;
        const bool equalisersLow = (t & 4) != 0, equalisersHigh = (t & 8) != 0, lastTakes = (t & 16) != 0;
        const bool equalisersAny = numEqualisers > 0 && (equalisersLow || equalisersHigh);
        const __m128 aBefore = a, bBefore = b, aTwoBefore = aEarlier;
        aEarlier = aBefore;

        if (firstLow || firstHigh)
        {
            const __m128 s = first.s.v;
            const __m128 x = firstLow ? _mm_mul_ps (scale, loadPair (x0, x1, i)) : zero;
            a = first.stepHighPass ({ _mm_movelh_ps (x, aTwoBefore) }).v;

            if (!(firstLow && firstHigh))
                first.s = { keepWhere (halves (firstLow, firstHigh), first.s.v, s) };
        }

        if (equalisersAny)
        {
            const __m128 z1 = equalisers.z1.v, z2 = equalisers.z2.v;

            if constexpr (numEqualisers == 1)
                b = equalisers.step ({ _mm_movehl_ps (aBefore, aBefore) }).v;
            else if constexpr (numEqualisers == 2)
                b = equalisers.step ({ _mm_shuffle_ps (aBefore, bBefore, _MM_SHUFFLE (1, 0, 3, 2)) }).v;

            if (!(equalisersLow && equalisersHigh))
            {
                const __m128 mask = halves (equalisersLow, equalisersHigh);
                equalisers.z1 = { keepWhere (mask, equalisers.z1.v, z1) };
                equalisers.z2 = { keepWhere (mask, equalisers.z2.v, z2) };
            }
        }

        if (lastTakes)
        {
            const auto* w = reinterpret_cast<const __m64*> (noise + noiseStride * (i - delay));
            __m128 c;

            if constexpr (numEqualisers == 0)
                c = _mm_movehl_ps (_mm_loadh_pi (aBefore, w), aBefore);
            else if constexpr (numEqualisers == 1)
                c = _mm_loadh_pi (bBefore, w);
            else
                c = _mm_movehl_ps (_mm_loadh_pi (bBefore, w), bBefore);

            // In place: sample i - delay was read on its own step, before this one.
            const __m128 y = last.stepLowPass ({ c }).v;
            const int k = i - delay;
            storePair (y, x0, x1, k);
            storePair (_mm_movehl_ps (y, y), hiss0, hiss1, k);
        }
    };

    // Whether the lanes working `offset` samples behind step i have a sample of the chunk.
    const auto within = [n] (int i, int offset) { return i >= offset && i < n + offset; };
    const auto takesAt = [&] (int i)
    {
        return (within (i, 0) ? 1 : 0) | (within (i, 2) ? 2 : 0) | (within (i, 3) ? 4 : 0) | (within (i, 4) ? 8 : 0)
               | (within (i, delay) ? 16 : 0);
    };

    if (n < delay)
    {
        for (int i = 0; i < n + delay; ++i)
            step (i, [&] { return takesAt (i); });

        return;
    }

    // Filling the pipeline: on step k the halves k or fewer samples behind take.
    unrolled<delay> (
        [&] (auto k)
        {
            constexpr int i = decltype (k)::value;
            step (i,
                  [] {
                      return (i >= 0 ? 1 : 0) | (i >= 2 ? 2 : 0) | (i >= 3 ? 4 : 0) | (i >= 4 ? 8 : 0)
                             | (i >= delay ? 16 : 0);
                  });
        });

    for (int i = delay; i < n; ++i)
        step (i, [] { return 31; });

    // Draining it: on step n + k the halves more than k samples behind take.
    unrolled<delay> (
        [&] (auto k)
        {
            constexpr int j = decltype (k)::value;
            step (n + j, [] { return (j < 2 ? 2 : 0) | (j < 3 ? 4 : 0) | (j < 4 ? 8 : 0) | 16; });
        });
}
} // namespace

void PreampCircuit::runInputStageLanes (float* const* samples, int numStageChannels, int n, float inputGain,
                                        bool withHiss) noexcept
{
    const bool stereo = numStageChannels > 1;
    OnePole* const filters[4]{ &channels[0].inputHighPass, stereo ? &channels[1].inputHighPass : nullptr, nullptr,
                               nullptr };
    OnePoleLanes highPass = gather (filters);
    float* x0 = samples[0];
    float* x1 = stereo ? samples[1] : samples[0];
    juce::uint64 seed[2]{ (juce::uint64) channels[0].noise.getSeed(),
                          stereo ? (juce::uint64) channels[1].noise.getSeed() : 0 };

    if (withHiss) // the noise for the output stage's hiss filters
        inputHighPassLanes<true> (highPass, x0, x1, n, inputGain, laneScratch.data(), seed, stereo);
    else
        inputHighPassLanes<false> (highPass, x0, x1, n, inputGain, nullptr, seed, stereo);

    scatter (highPass, filters);

    if (withHiss)
    {
        channels[0].noise.setSeed ((juce::int64) seed[0]);

        if (stereo)
            channels[1].noise.setSeed ((juce::int64) seed[1]);
    }
}

void PreampCircuit::runOutputStageLanes (float* const* samples, int numStageChannels, int n, float outputScale,
                                         bool withHiss) noexcept
{
    const bool stereo = numStageChannels > 1;
    auto& c0 = channels[0];
    auto& c1 = channels[1]; // taken only when stereo
    const bool withPresence = voicing.presenceDb > 0.0f;
    const bool withAir = voicing.airDb > 0.0f;
    const int numEqualisers = (withPresence ? 1 : 0) + (withAir ? 1 : 0);

    OnePole* const firstFilters[4]{ &c0.dcBlocker, stereo ? &c1.dcBlocker : nullptr, &c0.outputHighPass,
                                    stereo ? &c1.outputHighPass : nullptr };
    Biquad* const firstEqualiser = withPresence ? &c0.presence : &c0.air;
    Biquad* const secondEqualiser = withPresence ? &c1.presence : &c1.air;
    Biquad* const equaliserFilters[4]{ numEqualisers > 0 ? firstEqualiser : nullptr,
                                       numEqualisers > 0 && stereo ? secondEqualiser : nullptr,
                                       numEqualisers > 1 ? &c0.air : nullptr,
                                       numEqualisers > 1 && stereo ? &c1.air : nullptr };
    OnePole* const lastFilters[4]{ &c0.outputLowPass, stereo ? &c1.outputLowPass : nullptr,
                                   withHiss ? &c0.hissLowPass : nullptr,
                                   withHiss && stereo ? &c1.hissLowPass : nullptr };

    OnePoleLanes first = gather (firstFilters), last = gather (lastFilters);
    BiquadLanes equalisers = gather (equaliserFilters);

    float* x0 = samples[0];
    float* x1 = stereo ? samples[1] : samples[0];
    const float* noise = laneScratch.data();
    const int noiseStride = withHiss ? 2 : 0;
    float* hiss0 = hissScratch.data();
    float* hiss1 = hissScratch.data() + chunkSize;

    if (numEqualisers == 0)
        outputChainLanes<0> (first, equalisers, last, x0, x1, noise, noiseStride, outputScale, hiss0, hiss1, n);
    else if (numEqualisers == 1)
        outputChainLanes<1> (first, equalisers, last, x0, x1, noise, noiseStride, outputScale, hiss0, hiss1, n);
    else
        outputChainLanes<2> (first, equalisers, last, x0, x1, noise, noiseStride, outputScale, hiss0, hiss1, n);

    scatter (first, firstFilters);
    scatter (equalisers, equaliserFilters);
    scatter (last, lastFilters);
}
#endif
