#include "engine/PreampCircuit.h"

#include "engine/FirstOrderScan.h"
#include "engine/HissNoise.h"
#include "engine/SlewLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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

constexpr double gainRampSeconds = 0.01;

// Drive speed (full ranges per second) from which the gain's drive part is taken wholly at once;
// a slower drive takes the share its speed is of this.
constexpr float inStepDriveRate = 4.0f;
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
    kernelScratch.assign ((size_t) (2 * (3 * kernelCapacity + 8)), 0.0f);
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

PreampCircuit::DriveSettings PreampCircuit::settingsForDrive (const CircuitVoicing& voicing, float drive) noexcept
{
    const float g = std::pow (juce::jlimit (0.0f, 1.0f, drive), voicing.driveCurve);
    const float slew = voicing.slewBase > 0.0f ? (1.0f + 20.0f * (1.0f - g)) * voicing.slewBase : 0.0f;
    const float driveGain = std::pow (10.0f, g * voicing.driveDb / 20.0f);
    return { g, voicing.gridAmount * g * g, slew, driveGain * voicing.inputScale };
}

float PreampCircuit::outputScaleFor (const CircuitVoicing& voicing, float thermalState) noexcept
{
    return (1.0f - thermalState * 0.1f * voicing.thermalSag) / (voicing.inputScale * interStageGain);
}

void PreampCircuit::updateCoefficients (float drive, float level) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        updateChannelCoefficients (voicing, sampleRate, thermalState, drive, level, channels[c], designs[c],
                                   c > 0 ? &designs[0] : nullptr);
}

void PreampCircuit::updateChannelCoefficients (const CircuitVoicing& voicing, double sampleRate, float thermalState,
                                               float drive, float level, CircuitChannel& channel,
                                               EqualiserDesigns& designs, const EqualiserDesigns* sameGain) noexcept
{
    const float t = juce::jlimit (0.0f, 1.0f, 0.6f * drive + 0.4f * level);
    const float fi = voicing.inputHighPassHz + t * voicing.inputHighPassSlopeHz;
    const float fo = voicing.outputHighPassHz + t * voicing.outputHighPassSlopeHz;
    const float fl = std::max (2000.0f, (1.0f - thermalState * 0.14f * voicing.thermalSag)
                                            * (voicing.outputLowPassHz + t * voicing.outputLowPassSlopeHz));
    const double fs = sampleRate, top = 0.45 * fs;
    const float sp = channel.spread;

    channel.inputHighPass.g = onePoleG (limitFrequency (sp * fi, 5.0, top), fs);
    channel.outputHighPass.g = onePoleG (limitFrequency (sp * fo, 5.0, top), fs);
    channel.outputLowPass.g = onePoleG (limitFrequency (sp * fl, 5.0, top), fs);

    if (voicing.presenceDb > 0.0f)
        setPeaking (channel.presence, designs.presence, sameGain != nullptr ? &sameGain->presence : nullptr,
                    limitFrequency (sp * voicing.presenceHz, 20.0, top), voicing.presenceDb * t,
                    std::max (voicing.presenceQ, 0.05f), fs);

    if (voicing.airDb > 0.0f)
        setPeaking (channel.air, designs.air, sameGain != nullptr ? &sameGain->air : nullptr,
                    limitFrequency (sp * voicing.airHz, 20.0, top), voicing.airDb, std::max (voicing.airQ, 0.05f), fs);
}

// Clears the signal memory of both channel records, including one a mono circuit does not use.
// Noise seeds and loudness stay as they are; reset adds the oversampler and the loudness.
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
    // The oversampler exists only after the first prepare, and reset may be called before that.
    if (oversampler != nullptr)
        oversampler->reset();

    resetChannels();
    loudness.reset();
}

// Processes a buffer of any length in place. Channels beyond the prepared count are left
// untouched.
void PreampCircuit::processWhole (juce::AudioBuffer<float>& buffer, float drive, bool withGainStage) noexcept
{
    const int n = buffer.getNumSamples();
    const int ch = std::min (buffer.getNumChannels(), numChannels);

    if (n == 0 || ch <= 0 || oversampler == nullptr)
        return;

    // The limiter's counts cover one call: they start at zero here and add up over its chunks. A
    // call that returns early above keeps the previous counts.
    slewBites = 0;
    slewSamples = 0;

    float* channelData[2]{};

    for (int c = 0; c < ch; ++c)
        channelData[c] = buffer.getWritePointer (c);

    // With a chunkSize of 512, 1200 samples run as 512, 512 and 176. Drive settings, thermal state
    // and moving filters are renewed at each of these borders.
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
    const auto settings = settingsForDrive (voicing, drive);
    const float g = settings.shapedDrive, inputGain = settings.inputGain;
    shapedDrive = g;
    gridDepth = settings.gridDepth;
    slewLimit = settings.slewLimit;

    // 2. Output scale, from the thermal state before this chunk moves it.
    const float outputScale = outputScaleFor (voicing, thermalState);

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

    float current = loudness.rampGain < 0.0f ? targetGain : loudness.rampGain;

    // The part of the gain that moves with the drive (the make-up table, the learned curve) is
    // taken at once while the drive moves fast, as the circuit's own gain moves with the drive at
    // once: the ramp carries on from its gain scaled by what the drive's change alone asks for. A
    // slower move takes its share of that and leaves the rest to the 10 ms ramp, which keeps up
    // with it; otherwise the ramp is left for what the model learns.
    if (loudness.rampGain >= 0.0f && drive != rampDrive)
    {
        const float share = std::min (1.0f, std::abs (drive - rampDrive) * (float) fs / ((float) n * inStepDriveRate));
        current *= 1.0f + (targetGain / loudness.outputGainAt (rampDrive, rampMakeupGain) - 1.0f) * share;
    }

    rampDrive = drive;
    rampMakeupGain = makeupGain;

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

// Applies the drive gain and the input high-pass. The channel count is a template parameter, so
// the inner loops have a fixed length.
template <int numStageChannels>
void PreampCircuit::runInputStage (float* const* samples, int n, float inputGain) noexcept
{
    // The filters are stepped as local copies, which lets the compiler keep their state in
    // registers instead of writing to the channel records on each sample. They have to be copied
    // back after the loop, or the next chunk would start from old states.
    OnePole highPass[numStageChannels];

    for (int c = 0; c < numStageChannels; ++c)
        highPass[c] = channels[c].inputHighPass;

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numStageChannels; ++c)
        {
            const float u = inputGain * samples[c][i];
            // The high-pass is the input minus its own low-pass.
            samples[c][i] = u - highPass[c].stepLowPass (u);
        }
    }

    for (int c = 0; c < numStageChannels; ++c)
        channels[c].inputHighPass = highPass[c];
}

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
                hiss[c][i] = hissLowPass[c].stepLowPass (2.0f * hissNoise::nextFloat (seed[c]) - 1.0f);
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

// Runs the oversampled block through the kernel and keeps the limiter's statistics.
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
        // No piece is longer than the scratch arrays.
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
        // Counts samples times channels, in step with bites, which also counts per channel: 1024
        // stereo samples add 2048. With the limiter off neither total changes.
        slewSamples += n * numKernelChannels;
        slewBites += bites;
    }
}

// The kernel in passes over a segment, everything in lane groups with the channels side by side
// where a recurrence allows it. The bias envelope and the inter-stage high-pass run as scans
// along the lanes and the slew limiter as a clamp: the same functions, rounded differently. The
// grid charge and everything else see exactly the operations of the one-sample description.
template <typename Curve, int numKernelChannels>
void PreampCircuit::processKernelSegment (float* const* samples, int n, int& bites) noexcept
{
    using lanes::constant;

    float* bias[2]{};
    float* stageInput[2]{};
    float* auxiliary[2]{};

    for (int c = 0; c < numKernelChannels; ++c)
    {
        float* base = kernelScratch.data() + (size_t) c * (size_t) (3 * kernelCapacity + 8);
        bias[c] = base;
        stageInput[c] = bias[c] + kernelCapacity + 4;
        auxiliary[c] = stageInput[c] + kernelCapacity + 4;
    }

    // The grid charge, the bias envelope, the bias and the first stage's input, four samples at a
    // time with the channels side by side, so that the chains of the recurrences overlap; the
    // envelope as a scan along the lanes. The circuit's constants in locals, so that the stores
    // need not be assumed to change them.
    const float depth = gridDepth, amount = voicing.biasAmount, g = shapedDrive;
    const float threshold = gridThreshold, rate = gridCharge, decay = gridDecay, ceiling = gridCeiling;
    [[maybe_unused]] const FirstOrderScan envelope[2]{
        FirstOrderScan (channels[0].biasCoefficient), FirstOrderScan (channels[numKernelChannels - 1].biasCoefficient)
    };
    float charge[numKernelChannels], level[numKernelChannels], follow[numKernelChannels];

    for (int c = 0; c < numKernelChannels; ++c)
    {
        charge[c] = channels[c].gridState;
        level[c] = channels[c].biasEnvelope;
        follow[c] = channels[c].biasCoefficient;
    }

    // The charge rises only while |x| - threshold exceeds it, for a few samples of each hard hit;
    // otherwise it decays by one multiply. A charge in [0, ceiling] stays there when it only
    // decays, so the ceiling matters after a rise alone.
    const auto chargeStep = [&] (float& q, float x)
    {
        const float d = std::abs (x) - threshold;

        if (d > q)
            q = std::min (ceiling, (q + (d - q) * rate) * decay);
        else
            q *= decay;

        return q;
    };

    const auto biasAndInput = [&] (auto e, auto x, auto q, float* b, float* u)
    {
        using T = decltype (e);
        const T shift = e / (e + constant<T> (1.0f)) * constant<T> (amount) * constant<T> (g);
        lanes::store (b, shift);
        lanes::store (u, x + shift - q * constant<T> (depth));
    };

    // Without grid blocking the charge holds.
    const auto firstPass = [&] (auto withGrid)
    {
        int i = 0;

#if CHARREL_HAS_LANES
        lanes::Float4 last[numKernelChannels];

        for (int c = 0; c < numKernelChannels; ++c)
            last[c] = lanes::splat4 (level[c]);

        const lanes::Float4 t4 = lanes::splat4 (threshold), k4 = lanes::splat4 (rate), f4 = lanes::splat4 (decay),
                            top4 = lanes::splat4 (ceiling);

        for (; i + 4 <= n; i += 4)
        {
            for (int c = 0; c < numKernelChannels; ++c)
            {
                const float* xs = samples[c] + i;
                const lanes::Float4 x = lanes::load (xs);
                lanes::Float4 q = lanes::splat4 (charge[c]);

                if constexpr (decltype (withGrid)::value)
                {
                    // The group as four decays, kept when no |x| - threshold exceeds the charge
                    // before it; otherwise stepped again with the rises.
                    const float q0 = charge[c] * decay, q1 = q0 * decay, q2 = q1 * decay, q3 = q2 * decay;
                    const lanes::Float4 decayed = lanes::setLanes (q0, q1, q2, q3);
                    const lanes::Float4 before = lanes::setLanes (charge[c], q0, q1, q2);

                    if (!lanes::anyOf (before < lanes::absolute (x) - lanes::splat4 (threshold)))
                    {
                        q = decayed;
                        charge[c] = q3;
                    }
                    else
                    {
                        // The four steps with both outcomes and a choice per step, in every lane
                        // alike: the rises in such a group are too irregular for a branch.
                        lanes::Float4 r = lanes::splat4 (charge[c]);
                        float steps[4];

                        for (int j = 0; j < 4; ++j)
                        {
                            const lanes::Float4 dj = lanes::absolute (lanes::splat4 (xs[j])) - t4;
                            const lanes::Float4 raised = lanes::minimum ((r + (dj - r) * k4) * f4, top4);
                            r = lanes::select (r < dj, raised, r * f4);
                            steps[j] = lanes::firstLane (r);
                        }

                        charge[c] = steps[3];
                        q = lanes::load (steps);
                    }
                }

                const lanes::Float4 e = envelope[c].step (last[c], lanes::absolute (x));
                biasAndInput (e, x, q, bias[c] + i, stageInput[c] + i);
            }
        }

        for (int c = 0; c < numKernelChannels; ++c)
            level[c] = lanes::firstLane (last[c]);
#endif

        for (; i < n; ++i)
        {
            for (int c = 0; c < numKernelChannels; ++c)
            {
                const float x = samples[c][i];
                const float q = decltype (withGrid)::value ? chargeStep (charge[c], x) : charge[c];
                level[c] = level[c] + (std::abs (x) - level[c]) * follow[c];
                biasAndInput (level[c], x, q, bias[c] + i, stageInput[c] + i);
            }
        }
    };

    if (depth > 0.0f)
        firstPass (std::true_type{});
    else
        firstPass (std::false_type{});

    for (int c = 0; c < numKernelChannels; ++c)
    {
        channels[c].gridState = charge[c];
        channels[c].biasEnvelope = level[c];
        antiAliasedBlock<Curve> (stageInput[c], auxiliary[c], stageInput[c], n, channels[c].stage1);
    }

    if (voicing.interStageHighPassHz > 0.0f)
    {
        // The one-pole's state s steps to s + 2 v with v = (x - s) G (G its step factor): a
        // recurrence of rate 2 G, scanned along the lanes with the channels side by side. The
        // high-pass output x - (v + s) is then d - d G with d = x - s, s the state before the step.
        OnePole highPass[numKernelChannels];
        float gain[numKernelChannels];
        [[maybe_unused]] const FirstOrderScan state[2]{
            FirstOrderScan (2.0f * channels[0].interStageHighPass.stepGain()),
            FirstOrderScan (2.0f * channels[numKernelChannels - 1].interStageHighPass.stepGain())
        };

        for (int c = 0; c < numKernelChannels; ++c)
        {
            highPass[c] = channels[c].interStageHighPass;
            gain[c] = highPass[c].stepGain();
        }

        int i = 0;

#if CHARREL_HAS_LANES
        lanes::Float4 last[numKernelChannels];

        for (int c = 0; c < numKernelChannels; ++c)
            last[c] = lanes::splat4 (highPass[c].s);

        for (; i + 4 <= n; i += 4)
        {
            for (int c = 0; c < numKernelChannels; ++c)
            {
                float* y = stageInput[c] + i;
                const lanes::Float4 x = lanes::load (y), first = last[c];
                const lanes::Float4 after = state[c].step (last[c], x);
                const lanes::Float4 d = x - lanes::withFirstLane (lanes::shiftUpOne (after), first);
                lanes::store (y, d - d * lanes::splat4 (gain[c]));
            }
        }

        for (int c = 0; c < numKernelChannels; ++c)
            highPass[c].s = lanes::firstLane (last[c]);
#endif

        for (; i < n; ++i)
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

    if (slewLimit > 0.0f)
        for (int c = 0; c < numKernelChannels; ++c)
            bites += SlewLimiter::process (samples[c], n, channels[c].slewLast, slewLimit);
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
