#include "engine/PreampCircuit.h"

#include <algorithm>
#include <cmath>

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
            setPeaking (channel.presence, limitFrequency (sp * voicing.presenceHz, 20.0, top), voicing.presenceDb * t,
                        std::max (voicing.presenceQ, 0.05f), fs);

        if (voicing.airDb > 0.0f)
            setPeaking (channel.air, limitFrequency (sp * voicing.airHz, 20.0, top), voicing.airDb,
                        std::max (voicing.airQ, 0.05f), fs);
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
        for (int c = 0; c < ch; ++c)
        {
            const float* x = chunk.getReadPointer (c);
            double sum = 0.0;

            for (int i = 0; i < n; ++i)
                sum += (double) x[i] * (double) x[i];

            level = std::max (level, (float) std::sqrt (sum / n));
        }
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
    for (int c = 0; c < ch; ++c)
    {
        auto& highPass = channels[c].inputHighPass;
        float* x = chunk.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const float u = inputGain * x[i];
            x[i] = u - highPass.stepLowPass (u);
        }
    }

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

    // 9. Output stage.
    const bool withPresence = voicing.presenceDb > 0.0f;
    const bool withAir = voicing.airDb > 0.0f;

    for (int c = 0; c < ch; ++c)
    {
        auto& channel = channels[c];
        float* x = chunk.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            float y = outputScale * x[i];
            y = channel.dcBlocker.stepHighPass (y);
            y = channel.outputHighPass.stepHighPass (y);

            if (withPresence)
                y = channel.presence.step (y);

            if (withAir)
                y = channel.air.step (y);

            x[i] = channel.outputLowPass.stepLowPass (y);
        }
    }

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
        auto& channel = channels[c];
        float* x = chunk.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const float w = 2.0f * channel.noise.nextFloat() - 1.0f;
            const float p = channel.hissLowPass.stepLowPass (w);
            x[i] = x[i] * ramp[i] + p * hissGain;
        }
    }
}

template <typename Curve>
void PreampCircuit::processKernel (juce::dsp::AudioBlock<float>& block, int numBlockChannels) noexcept
{
    const int n = (int) block.getNumSamples();
    const float g = shapedDrive;
    const float biasAmount = voicing.biasAmount;
    const float depth = gridDepth;
    const bool withGrid = depth > 0.0f;
    const bool withInterStage = voicing.interStageHighPassHz > 0.0f;
    const float limit = slewLimit;
    const bool withSlew = limit > 0.0f;
    int bites = 0;

    for (int c = 0; c < numBlockChannels; ++c)
    {
        auto& channel = channels[c];
        float* samples = block.getChannelPointer ((size_t) c);

        float envelope = channel.biasEnvelope;
        const float follow = channel.biasCoefficient;
        float grid = channel.gridState;
        float last = channel.slewLast;
        AntiAliasMemory stage1 = channel.stage1, stage2 = channel.stage2;
        OnePole interStage = channel.interStageHighPass;

        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];

            envelope = envelope + (std::abs (x) - envelope) * follow;
            const float bias = envelope / (envelope + 1.0f) * biasAmount * g;

            if (withGrid)
            {
                const float d = std::abs (x) - gridThreshold;

                if (d > grid)
                    grid += (d - grid) * gridCharge;

                grid *= gridDecay;
                grid = std::min (gridCeiling, grid);
            }

            float y1 = antiAliased<Curve> (x + bias - grid * depth, stage1);

            if (withInterStage)
                y1 = y1 - interStage.stepLowPass (y1);

            float y2 = antiAliased<Curve> (interStageGain * y1 + 0.5f * bias, stage2);

            if (withSlew)
            {
                const float step = y2 - last;

                if (std::abs (step) > limit)
                    ++bites;

                y2 = last + juce::jlimit (-limit, limit, step);
                last = y2;
            }

            samples[i] = y2;
        }

        channel.biasEnvelope = envelope;
        channel.gridState = grid;
        channel.slewLast = last;
        channel.stage1 = stage1;
        channel.stage2 = stage2;
        channel.interStageHighPass = interStage;
    }

    if (withSlew)
    {
        slewSamples += n * numBlockChannels;
        slewBites += bites;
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
