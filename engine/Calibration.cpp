#include "engine/CalibrationLanes.h"
#include "engine/HelperThreads.h"
#include "engine/KWeighting.h"
#include "engine/MakeupTableCache.h"
#include "engine/PreampCircuit.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

KWeighting::KWeighting (double sampleRate) noexcept
{
    const float fs = (float) sampleRate;

    {
        // The high-shelf pre-filter: +3.9998 dB above 1681.97 Hz, Q 0.7071.
        const float A = std::pow (10.0f, 0.099995f);
        const float w = 10568.129f / fs;
        const float cw = std::cos (w);
        const float beta = 2.0f * std::sqrt (A) * std::sin (w) / 1.4142f;
        const float n = (A + 1.0f) - (A - 1.0f) * cw + beta;
        shelf.b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + beta) / n;
        shelf.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw) / n;
        shelf.b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - beta) / n;
        shelf.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw) / n;
        shelf.a2 = ((A + 1.0f) - (A - 1.0f) * cw - beta) / n;
    }

    {
        // The high-pass: 38.13 Hz, Q 0.5003.
        const float w = 239.57787f / fs;
        const float cw = std::cos (w);
        const float alpha = std::sin (w) / 1.0006f;
        const float n = 1.0f + alpha;
        highPass.b0 = (1.0f + cw) / 2.0f / n;
        highPass.b1 = -(1.0f + cw) / n;
        highPass.b2 = highPass.b0;
        highPass.a1 = -2.0f * cw / n;
        highPass.a2 = (1.0f - alpha) / n;
    }
}

float KWeighting::measureKWeightedRms (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    shelf.reset();
    highPass.reset();

    const float* x = buffer.getReadPointer (0);
    double sum = 0.0;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const double y = highPass.step (shelf.step (x[i]));
        sum += y * y;
    }

    return (float) std::sqrt (sum / std::max (1, numSamples));
}

namespace
{
constexpr int testSignalLength = 6144;
constexpr int settleSamples = 2048; // the circuit's filters and oversampler settle before measuring
constexpr int measuredSamples = 4096;
constexpr float testSignalRms = 0.1259f; // -18 dBFS
constexpr float makeupLimitDb = 36.0f;

// Seeded pink noise (three one-poles over white noise), the same for every circuit.
void fillTestSignal (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (908449);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
    const int numChannels = buffer.getNumChannels();

    for (int i = 0; i < testSignalLength; ++i)
    {
        const float w = 2.0f * random.nextFloat() - 1.0f;
        p0 = 0.99765f * p0 + 0.099046f * w;
        p1 = 0.963f * p1 + 0.2965164f * w;
        p2 = 0.57f * p2 + 1.0526913f * w;
        const float sample = p0 + p1 + p2 + 0.1848f * w;

        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, sample);
    }

    const float* x = buffer.getReadPointer (0);
    double sum = 0.0;

    for (int i = settleSamples; i < settleSamples + measuredSamples; ++i)
        sum += (double) x[i] * (double) x[i];

    const float rms = (float) std::sqrt (sum / measuredSamples);

    if (rms > 1.0e-9f)
    {
        const float gain = testSignalRms / rms;

        for (int c = 0; c < numChannels; ++c)
        {
            float* y = buffer.getWritePointer (c);

            for (int i = 0; i < testSignalLength; ++i)
                y[i] *= gain;
        }
    }
}

// A step's table entry before normalisation: minus its K-weighted level against the input's, in dB.
float entryFor (float measured, float reference) noexcept
{
    float levelDb = 0.0f;

    if (measured > 1.0e-9f)
    {
        const float ratio = measured / std::max (1.0e-9f, reference);
        levelDb = std::max (-100.0f, 20.0f * std::log10 (ratio));
    }

    return -levelDb;
}

// Renders groups firstGroup, firstGroup + groupStride, ... of the lane renderer into sums.
void renderGroups (const CalibrationLanes& renderer, double* sums, int firstGroup, int groupStride) noexcept
{
    for (int group = firstGroup; group < renderer.getNumGroups(); group += groupStride)
        renderer.renderGroup (group, sums);
}
} // namespace

void PreampCircuit::calibrateSteps (const juce::AudioBuffer<float>& testSignal, float reference, int firstStep,
                                    int stepStride)
{
    juce::AudioBuffer<float> work (1, testSignalLength);
    KWeighting weighting (sampleRate);

    for (int step = firstStep; step < makeupTableSize; step += stepStride)
    {
        work.copyFrom (0, 0, testSignal, 0, 0, testSignalLength);
        reset();
        processWhole (work, (float) step / (float) (makeupTableSize - 1), false);

        makeupTable[step] = entryFor (weighting.measureKWeightedRms (work, settleSamples, measuredSamples), reference);
    }
}

void PreampCircuit::prepareCalibrationHelper (const PreampCircuit& source)
{
    kind = source.kind;
    voicing = source.voicing;
    sampleRate = source.sampleRate;
    oversampledRate = source.oversampledRate;
    numChannels = 1;
    chunkSize = source.chunkSize;
    channels[0] = source.channels[0];

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) chunkSize);

    kernelCapacity = source.kernelCapacity;
    kernelScratch.assign (source.kernelScratch.size(), 0.0f);
    hissScratch.assign (source.hissScratch.size(), 0.0f);
    laneScratch.assign (source.laneScratch.size(), 0.0f);
}

void PreampCircuit::recalibrate (int laneWidth)
{
    renderMakeupTable (laneWidth);
    const float atZero = makeupTable[0];

    for (auto& entry : makeupTable)
        entry = juce::jlimit (-makeupLimitDb, makeupLimitDb, entry - atZero + voicing.makeupOffsetDb);
}

void PreampCircuit::calibrate() noexcept
{
    const MakeupTableCache::Key key{ kind, voicing, sampleRate, chunkSize };

    if (!MakeupTableCache::find (key, makeupTable))
    {
        bool complete = false;

        try
        {
            recalibrate (CalibrationLanes::widestLanes());
            complete = true;
        }
        catch (...)
        {
            complete = false; // out of memory: no table to be had this time
        }

        if (complete)
        {
            MakeupTableCache::store (key, makeupTable);
        }
        else
        {
            // No make-up until a preparation can calibrate; the loudness model still learns.
            std::fill (std::begin (makeupTable), std::end (makeupTable), voicing.makeupOffsetDb);
        }
    }

    reset();
}

void PreampCircuit::renderMakeupTable (int laneWidth)
{
    // Only channel 0 is measured, the test signal is alike in every channel and channel 0's
    // processing does not depend on the others, so one channel gives the same table as all.
    juce::AudioBuffer<float> testSignal (1, testSignalLength);
    fillTestSignal (testSignal);

    const float reference = KWeighting (sampleRate).measureKWeightedRms (testSignal, settleSamples, measuredSamples);

    // Lanes of the width asked for, or the narrower ones where the processor has no wider.
    const int widest = CalibrationLanes::widestLanes();
    const int width = laneWidth <= 0 ? 0 : (laneWidth >= 8 ? widest : std::min (4, widest));

    if (width > 0)
        renderMakeupTableInLanes (testSignal, reference, width);
    else
        renderMakeupTableOneByOne (testSignal, reference);
}

void PreampCircuit::renderMakeupTableInLanes (const juce::AudioBuffer<float>& testSignal, float reference,
                                              int laneWidth)
{
    // Groups of drives side by side in lanes, the groups shared out among helper threads as the
    // steps are below; each group's entries are the same whichever thread renders it.
    const CalibrationLanes renderer (*this, testSignal.getReadPointer (0), testSignalLength, settleSamples, laneWidth);
    const int numGroups = renderer.getNumGroups();
    const int numRenderers =
        juce::jlimit (1, std::min (maximumCalibrationThreads, numGroups), (int) std::thread::hardware_concurrency());
    double sums[makeupTableSize]{};

    HelperThreads::shareOut (numRenderers, [&] (int r) { renderGroups (renderer, sums, r, numRenderers); });

    for (int step = 0; step < makeupTableSize; ++step)
        makeupTable[step] = entryFor ((float) std::sqrt (sums[step] / measuredSamples), reference);
}

void PreampCircuit::renderMakeupTableOneByOne (const juce::AudioBuffer<float>& testSignal, float reference)
{
    // Every step starts from a reset circuit, so the steps are independent: helper circuits with
    // this circuit's channel 0 (and an oversampler of the same design) render some of them on
    // their own threads. Each step's table entry is the same whichever circuit renders it.
    const int numRenderers = juce::jlimit (1, maximumCalibrationThreads, (int) std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<PreampCircuit>> helpers;

    for (int r = 1; r < numRenderers; ++r)
    {
        helpers.push_back (std::make_unique<PreampCircuit>());
        helpers.back()->prepareCalibrationHelper (*this);
    }

    // Outlived by the helper circuits, which the shares read until they have joined.
    HelperThreads::shareOut (numRenderers,
                             [&] (int r)
                             {
                                 auto& renderer = r == 0 ? *this : *helpers[(size_t) r - 1];
                                 renderer.calibrateSteps (testSignal, reference, r, numRenderers);
                             });

    for (int r = 1; r < numRenderers; ++r)
        for (int step = r; step < makeupTableSize; step += numRenderers)
            makeupTable[step] = helpers[(size_t) r - 1]->makeupTable[step];
}

float PreampCircuit::makeupDbAt (float drive) const noexcept
{
    const float pos = drive < 0.0f ? 0.0f : std::min (1.0f, drive) * (float) (makeupTableSize - 1);
    const int i = std::min ((int) pos, makeupTableSize - 2);
    const float frac = pos - (float) i;
    return (1.0f - frac) * makeupTable[i] + frac * makeupTable[i + 1];
}
