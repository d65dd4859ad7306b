#include "engine/PreampCircuit.h"

#include "engine/FirstOrderScan.h"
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

inline float onePoleG (double f, double rate) noexcept { return (float) std::tan (pi * f / rate); }

// The Audio EQ Cookbook's peaking equaliser; the filter's states are left as they are.
void setPeaking (Biquad& section, double centre, float gainDb, float q, double rate) noexcept
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * centre / rate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double n = 1.0 + alpha / A;
    section.b0 = (float) ((1.0 + alpha * A) / n);
    section.b1 = (float) (-2.0 * std::cos (w) / n);
    section.b2 = (float) ((1.0 - alpha * A) / n);
    section.a1 = section.b1;
    section.a2 = (float) ((1.0 - alpha / A) / n);
}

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
    kernelScratch.assign ((size_t) (2 * (3 * kernelCapacity + 8)), 0.0f);
    hissScratch.assign ((size_t) (2 * chunkSize), 0.0f);
    laneScratch.assign ((size_t) (6 * chunkSize), 0.0f);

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
    for (int c = 0; c < numChannels; ++c)
        updateChannelCoefficients (voicing, sampleRate, thermalState, drive, level, channels[c]);
}

void PreampCircuit::updateChannelCoefficients (const CircuitVoicing& voicing, double sampleRate, float thermalState,
                                               float drive, float level, CircuitChannel& channel) noexcept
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
        setPeaking (channel.presence, limitFrequency (sp * voicing.presenceHz, 20.0, top), voicing.presenceDb * t,
                    std::max (voicing.presenceQ, 0.05f), fs);

    if (voicing.airDb > 0.0f)
        setPeaking (channel.air, limitFrequency (sp * voicing.airHz, 20.0, top), voicing.airDb,
                    std::max (voicing.airQ, 0.05f), fs);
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
        // Each channel's squares are summed in order; the two sums run side by side.
        const float* x0 = chunk.getReadPointer (0);
        const float* x1 = ch > 1 ? chunk.getReadPointer (1) : x0;
        double sum0 = 0.0, sum1 = 0.0;

        for (int i = 0; i < n; ++i)
        {
            sum0 += (double) x0[i] * (double) x0[i];
            sum1 += (double) x1[i] * (double) x1[i];
        }

        level = std::max (level, (float) std::sqrt (sum0 / n));

        if (ch > 1)
            level = std::max (level, (float) std::sqrt (sum1 / n));
    }

    const float programmeLevel = juce::jlimit (0.0f, 1.0f, 4.0f * level);

    // 4. Thermal state: rises with 1.5 s towards g x level, falls with 4 s.
    if (voicing.thermalSag > 0.0f)
    {
        const float target = g * programmeLevel;
        const double tau = target > thermalState ? 1.5 : 4.0;
        const float k = (float) std::exp (-((double) n / fs) / tau);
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
    runInputStageLanes (channelData, ch, n, inputGain);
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

    // 9. Output stage; with the gain stage the hiss is drawn and filtered alongside, since it
    // depends on nothing but the noise generators.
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
    const float rampCoefficient = (float) (1.0 - std::exp (-1.0 / (gainRampSeconds * fs)));
    float* ramp = gainRamp.data();

    for (int i = 0; i < n; ++i)
    {
        current += (targetGain - current) * rampCoefficient;
        ramp[i] = current;
    }

    loudness.rampGain = current;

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

#if CHARREL_HAS_LANES
namespace
{
// One-poles and biquads of up to four independent filters in lanes: the channels (and, at the
// output, the hiss filters beside them). Each lane does exactly the one-filter arithmetic.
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

// Two channels' samples side by side, {x0[i], x1[i]} for i < n, into pairs (2 n floats).
void interleavePairs (const float* x0, const float* x1, float* pairs, int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps (x0 + i), b = _mm_loadu_ps (x1 + i);
        _mm_storeu_ps (pairs + 2 * i, _mm_unpacklo_ps (a, b));
        _mm_storeu_ps (pairs + 2 * i + 4, _mm_unpackhi_ps (a, b));
    }

    for (; i < n; ++i)
    {
        pairs[2 * i] = x0[i];
        pairs[2 * i + 1] = x1[i];
    }
}

// One sample's pair in lanes 0 and 1, with 0 in lanes 2 and 3.
inline lanes::Float4 loadPair (const float* pair) noexcept
{
    return { _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (pair)) };
}

// Lanes k of the n four-float groups of quads into destinations[k] (skipping null ones).
void deinterleaveQuads (const float* quads, float* const (&destinations)[4], int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        __m128 r0 = _mm_loadu_ps (quads + 4 * i), r1 = _mm_loadu_ps (quads + 4 * i + 4);
        __m128 r2 = _mm_loadu_ps (quads + 4 * i + 8), r3 = _mm_loadu_ps (quads + 4 * i + 12);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        const __m128 columns[4]{ r0, r1, r2, r3 };

        for (int k = 0; k < 4; ++k)
            if (destinations[k] != nullptr)
                _mm_storeu_ps (destinations[k] + i, columns[k]);
    }

    for (; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            if (destinations[k] != nullptr)
                destinations[k][i] = quads[4 * i + k];
}

struct Quad
{
    alignas (16) float v[4]{};

    lanes::Float4 get() const noexcept { return { _mm_load_ps (v) }; }
    void set (lanes::Float4 x) noexcept { _mm_store_ps (v, x.v); }
};

// Gathers the given one-poles (null: an idle lane) into lanes, and writes them back.
OnePoleLanes gather (OnePole* const (&filters)[4]) noexcept
{
    Quad g, s;

    for (int k = 0; k < 4; ++k)
    {
        if (filters[k] != nullptr)
        {
            g.v[k] = filters[k]->stepGain();
            s.v[k] = filters[k]->s;
        }
    }

    return { g.get(), s.get() };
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
    Quad q[7];

    for (int k = 0; k < 4; ++k)
    {
        if (filters[k] != nullptr)
        {
            const Biquad& f = *filters[k];
            q[0].v[k] = f.b0;
            q[1].v[k] = f.b1;
            q[2].v[k] = f.b2;
            q[3].v[k] = f.a1;
            q[4].v[k] = f.a2;
            q[5].v[k] = f.z1;
            q[6].v[k] = f.z2;
        }
    }

    return { q[0].get(), q[1].get(), q[2].get(), q[3].get(), q[4].get(), q[5].get(), q[6].get() };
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
} // namespace

void PreampCircuit::runInputStageLanes (float* const* samples, int numStageChannels, int n, float inputGain) noexcept
{
    OnePole* const filters[4]{ &channels[0].inputHighPass, numStageChannels > 1 ? &channels[1].inputHighPass : nullptr,
                               nullptr, nullptr };
    OnePoleLanes highPass = gather (filters);
    const lanes::Float4 gain = lanes::splat4 (inputGain);
    float* x0 = samples[0];
    float* x1 = numStageChannels > 1 ? samples[1] : samples[0];
    float* pairs = laneScratch.data();
    float* quads = pairs + 2 * chunkSize;
    interleavePairs (x0, x1, pairs, n);

    for (int i = 0; i < n; ++i)
    {
        const lanes::Float4 u = gain * loadPair (pairs + 2 * i);
        lanes::store (quads + 4 * i, u - highPass.stepLowPass (u));
    }

    float* const destinations[4]{ x0, numStageChannels > 1 ? x1 : nullptr, nullptr, nullptr };
    deinterleaveQuads (quads, destinations, n);
    scatter (highPass, filters);
}

void PreampCircuit::runOutputStageLanes (float* const* samples, int numStageChannels, int n, float outputScale,
                                         bool withHiss) noexcept
{
    const bool stereo = numStageChannels > 1;
    auto* second = stereo ? &channels[1] : nullptr;

    OnePole* const dcFilters[4]{ &channels[0].dcBlocker, stereo ? &second->dcBlocker : nullptr, nullptr, nullptr };
    OnePole* const highPassFilters[4]{ &channels[0].outputHighPass, stereo ? &second->outputHighPass : nullptr, nullptr,
                                       nullptr };
    Biquad* const presenceFilters[4]{ &channels[0].presence, stereo ? &second->presence : nullptr, nullptr, nullptr };
    Biquad* const airFilters[4]{ &channels[0].air, stereo ? &second->air : nullptr, nullptr, nullptr };

    // The output low-passes share their lanes with the hiss low-passes, which run beside them.
    OnePole* const lowPassFilters[4]{ &channels[0].outputLowPass, stereo ? &second->outputLowPass : nullptr,
                                      withHiss ? &channels[0].hissLowPass : nullptr,
                                      withHiss && stereo ? &second->hissLowPass : nullptr };

    OnePoleLanes dcBlocker = gather (dcFilters), highPass = gather (highPassFilters), lowPass = gather (lowPassFilters);
    BiquadLanes presence = gather (presenceFilters), air = gather (airFilters);
    const bool withPresence = voicing.presenceDb > 0.0f;
    const bool withAir = voicing.airDb > 0.0f;

    juce::uint64 seed[2]{ (juce::uint64) channels[0].noise.getSeed(),
                          stereo ? (juce::uint64) second->noise.getSeed() : 0 };
    float* hiss0 = hissScratch.data();
    float* hiss1 = hissScratch.data() + chunkSize;
    float* x0 = samples[0];
    float* x1 = stereo ? samples[1] : samples[0];
    const lanes::Float4 scale = lanes::splat4 (outputScale);
    float* pairs = laneScratch.data();
    float* quads = pairs + 2 * chunkSize;
    interleavePairs (x0, x1, pairs, n);

    for (int i = 0; i < n; ++i)
    {
        lanes::Float4 y = scale * loadPair (pairs + 2 * i);
        y = dcBlocker.stepHighPass (y);
        y = highPass.stepHighPass (y);

        if (withPresence)
            y = presence.step (y);

        if (withAir)
            y = air.step (y);

        if (withHiss)
        {
            // Lanes 2 and 3 take the channels' white noise into their hiss low-passes.
            const float w0 = 2.0f * nextNoise (seed[0]) - 1.0f;
            const float w1 = stereo ? 2.0f * nextNoise (seed[1]) - 1.0f : 0.0f;
            y = { _mm_movelh_ps (y.v, _mm_setr_ps (w0, w1, 0.0f, 0.0f)) };
        }

        lanes::store (quads + 4 * i, lowPass.stepLowPass (y));
    }

    float* const destinations[4]{ x0, stereo ? x1 : nullptr, withHiss ? hiss0 : nullptr, withHiss ? hiss1 : nullptr };
    deinterleaveQuads (quads, destinations, n);

    scatter (dcBlocker, dcFilters);
    scatter (highPass, highPassFilters);
    scatter (lowPass, lowPassFilters);
    scatter (presence, presenceFilters);
    scatter (air, airFilters);

    if (withHiss)
    {
        channels[0].noise.setSeed ((juce::int64) seed[0]);

        if (stereo)
            second->noise.setSeed ((juce::int64) seed[1]);
    }
}
#endif
