#include "engine/CharrelProcessor.h"

#include <cstring>

namespace
{
constexpr double crossfadeSeconds = 0.03;    // page crossfade and the fade back after a bypass
constexpr double inputFadeSeconds = 0.005;   // the new page's input fade-in
constexpr double smootherRampSeconds = 0.02; // Drive and Blend ramps
constexpr int minimumBufferCapacity = 4096;
constexpr int ringHeadroom = 8;
constexpr int drivePieceLength = 32; // samples per drive step while the Drive ramps
constexpr float fullBlend = 0.999f;  // at or above this a steady Blend is all processed signal

// Parameter values to 0..1; a NaN (which a damaged saved state can carry) reads as 0.
float unitFromPercent (float percent) noexcept
{
    const auto x = percent * 0.01f;
    return x > 0.0f ? juce::jmin (x, 1.0f) : 0.0f;
}

int pageFromValue (float value) noexcept
{
    if (!(value > 0.0f))
        return 0;
    return value >= 2.0f ? 2 : (int) value;
}

// Replaces NaN and infinite samples by 0 and clips finite garbage at the programme ceiling (+30
// dBFS), so that nothing can reach a filter state that no real signal brings there.
void sanitiseInput (float* samples, int numSamples) noexcept
{
    constexpr float ceiling = LoudnessModel::programmeCeiling;

    for (int i = 0; i < numSamples; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        const float clipped = juce::jlimit (-ceiling, ceiling, samples[i]);
        samples[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : clipped;
    }
}

// A linear fade from `from` into `out`, continuing where `remaining` of `length` samples are left:
// the weight of `out` at sample i is 1 - (remaining - i) / length. Returns the samples it faded.
int fadeFrom (const juce::AudioBuffer<float>& from, float* const* out, int numChannels, int numSamples, int remaining,
              int length) noexcept
{
    const int m = juce::jmin (remaining, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* source = from.getReadPointer (ch);
        for (int i = 0; i < m; ++i)
        {
            const float w = 1.0f - (float) (remaining - i) / (float) length;
            out[ch][i] = (1.0f - w) * source[i] + w * out[ch][i];
        }
    }
    return m;
}

// Sizes a buffer without keeping its content; an unchanged size leaves it alone, a changed one
// reuses its storage where it can and is zeroed.
void sizeBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    buffer.setSize (numChannels, numSamples, false, true, true);
}
} // namespace

void CharrelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
try
{
    const int n = juce::jmax (1, getTotalNumOutputChannels());

    for (int index = 0; index < (int) circuits.size(); ++index)
        circuits[(size_t) index].prepare (index, sampleRate, maximumExpectedSamplesPerBlock, n);

    const auto* circuitOversampler = circuits[0].oversampler.get();
    latencySamples = circuitOversampler != nullptr ? juce::roundToInt (circuitOversampler->getLatencyInSamples()) : 0;
    setLatencySamples (latencySamples);

    driveSmoother.reset (sampleRate, smootherRampSeconds);
    blendSmoother.reset (sampleRate, smootherRampSeconds);
    driveSmoother.setCurrentAndTargetValue (unitFromPercent (rawDrive->load()));
    blendSmoother.setCurrentAndTargetValue (unitFromPercent (rawBlend->load()));

    activePage = previousPage = pageFromValue (rawPage->load());
    crossfadeRemaining = 0;
    crossfadeLength = juce::jmax (1, juce::roundToInt (crossfadeSeconds * sampleRate));
    resetPending = false;
    resetFadeRemaining = 0;

    const int bufferCapacity = juce::jmax (minimumBufferCapacity, 2 * maximumExpectedSamplesPerBlock);

    dryOversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) n, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    dryOversampler->initProcessing ((size_t) bufferCapacity);

    sizeBuffer (matchedDry, n, bufferCapacity);

    inputFadeLength = juce::jmax (1, juce::roundToInt (inputFadeSeconds * sampleRate));
    inputFadeRemaining = 0;

    sizeBuffer (dryRing, n, bufferCapacity + juce::jmax (1, latencySamples) + ringHeadroom);
    sizeBuffer (delayedDry, n, bufferCapacity);
    sizeBuffer (inputCopy, n, bufferCapacity);
    sizeBuffer (crossfadeScratch, n, bufferCapacity);

    dryRing.clear();
    ringWriteIndex = 0;
    secondsPerSample = sampleRate > 0.0 ? 1.0 / sampleRate : 0.0;
    heat.store (0.0f, std::memory_order_relaxed);
}
catch (...)
{
    // Out of memory: no exception may reach the host. Without an input buffer every block is
    // left untouched until a preparation succeeds.
    inputCopy = juce::AudioBuffer<float>();
}

int CharrelProcessor::captureInput (juce::AudioBuffer<float>& buffer)
{
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = totalIn; ch < juce::jmin (totalOut, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples == 0 || totalOut == 0)
        return 0;

    const int c = juce::jmin (totalOut, dryRing.getNumChannels(), buffer.getNumChannels());
    if (c == 0 || numSamples > inputCopy.getNumSamples())
        return 0;

    if (!buffer.hasBeenCleared())
        for (int ch = 0; ch < c; ++ch)
            sanitiseInput (buffer.getWritePointer (ch), numSamples);

    for (int ch = 0; ch < c; ++ch)
        inputCopy.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    pushDryDelay (inputCopy, c, numSamples);

    if (dryOversampler != nullptr && matchedDry.getNumSamples() >= numSamples)
    {
        for (int ch = 0; ch < c; ++ch)
            matchedDry.copyFrom (ch, 0, inputCopy, ch, 0, numSamples);

        juce::dsp::AudioBlock<float> block (matchedDry.getArrayOfWritePointers(), (size_t) c, 0, (size_t) numSamples);
        dryOversampler->processSamplesUp (block);
        dryOversampler->processSamplesDown (block);
    }

    return c;
}

void CharrelProcessor::pushDryDelay (const juce::AudioBuffer<float>& source, int numChannels, int numSamples)
{
    const int ringLength = dryRing.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = source.getReadPointer (ch);
        auto* ring = dryRing.getWritePointer (ch);
        auto* out = delayedDry.getWritePointer (ch);

        // Each sample is written before it is read, so a latency of 0 passes the input through.
        int w = ringWriteIndex;
        int r = ((w - latencySamples) % ringLength + ringLength) % ringLength;
        for (int i = 0; i < numSamples; ++i)
        {
            ring[w] = in[i];
            out[i] = ring[r];
            if (++w == ringLength)
                w = 0;
            if (++r == ringLength)
                r = 0;
        }
    }

    ringWriteIndex = (ringWriteIndex + numSamples) % ringLength;
}

void CharrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int c = captureInput (buffer);
    if (c == 0)
        return;

    const int numSamples = buffer.getNumSamples();

    if (resetPending)
    {
        resetPending = false;
        for (auto& circuit : circuits)
            circuit.reset();
        resetFadeRemaining = crossfadeLength;
    }

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto time = position->getTimeInSamples())
            {
                // Hosts split blocks at loop points and automation, so a short block may follow an
                // ordinary advance: a jump forward is measured against twice the longer of this
                // block and the one before it.
                const auto t = *time;
                const auto twoBlocks = 2 * (juce::int64) juce::jmax (numSamples, lastHostBlockLength);
                if (lastHostPosition >= 0 && (t < lastHostPosition || t > lastHostPosition + twoBlocks))
                    for (auto& circuit : circuits)
                        circuit.reset();
                lastHostPosition = t;
                lastHostBlockLength = numSamples;
            }
        }
    }

    const int page = pageFromValue (rawPage->load());
    if (page != activePage)
    {
        previousPage = activePage;
        activePage = page;
        crossfadeRemaining = crossfadeLength;
        inputFadeRemaining = inputFadeLength;
    }

    for (int k = 0; k < (int) circuits.size(); ++k)
        if (k != activePage && (crossfadeRemaining <= 0 || k != previousPage))
            circuits[(size_t) k].feedIdle (inputCopy, c, numSamples);

    auto* const* out = buffer.getArrayOfWritePointers();

    if (inputFadeRemaining > 0)
    {
        const int m = juce::jmin (inputFadeRemaining, numSamples);
        for (int i = 0; i < m; ++i)
        {
            const float weight = 1.0f - (float) (inputFadeRemaining - i) / (float) inputFadeLength;
            for (int ch = 0; ch < c; ++ch)
                out[ch][i] *= weight;
        }
        inputFadeRemaining -= m;
    }

    auto& active = circuits[(size_t) activePage];
    driveSmoother.setTargetValue (unitFromPercent (rawDrive->load()));

    float drive;
    if (!driveSmoother.isSmoothing())
    {
        drive = driveSmoother.skip (numSamples);
        juce::AudioBuffer<float> whole (out, c, numSamples);
        active.processWhole (whole, drive, true);
    }
    else
    {
        // The drive steps once per piece, so the circuit's coefficients follow the ramp.
        drive = driveSmoother.getCurrentValue();
        for (int start = 0; start < numSamples; start += drivePieceLength)
        {
            const int length = juce::jmin (drivePieceLength, numSamples - start);
            drive = driveSmoother.skip (length);
            juce::AudioBuffer<float> piece (out, c, start, length);
            active.processWhole (piece, drive, true);
        }
    }

    if (crossfadeRemaining > 0)
    {
        for (int ch = 0; ch < c; ++ch)
            crossfadeScratch.copyFrom (ch, 0, inputCopy, ch, 0, numSamples);

        juce::AudioBuffer<float> scratch (crossfadeScratch.getArrayOfWritePointers(), c, numSamples);
        circuits[(size_t) previousPage].processWhole (scratch, drive, true);

        crossfadeRemaining -= fadeFrom (crossfadeScratch, out, c, numSamples, crossfadeRemaining, crossfadeLength);
    }

    const float blendTarget = unitFromPercent (rawBlend->load());
    blendSmoother.setTargetValue (blendTarget);
    if (blendSmoother.isSmoothing() || blendTarget < fullBlend)
    {
        const auto* const* dry = matchedDry.getArrayOfReadPointers();
        for (int i = 0; i < numSamples; ++i)
        {
            const float b = blendSmoother.getNextValue();
            for (int ch = 0; ch < c; ++ch)
                out[ch][i] = (1.0f - b) * dry[ch][i] + b * out[ch][i];
        }
    }
    else
    {
        blendSmoother.skip (numSamples);
    }

    if (resetFadeRemaining > 0)
    {
        resetFadeRemaining -= fadeFrom (delayedDry, out, c, numSamples, resetFadeRemaining, crossfadeLength);
    }

    // Full heat at 12 dB of make-up cut or more; each block covers a quarter of the distance.
    const float makeupDb = active.makeupDbAt (drive);
    const float heatTarget = juce::jlimit (0.0f, 1.0f, -makeupDb / 12.0f);
    const float oldHeat = heat.load (std::memory_order_relaxed);
    heat.store (oldHeat + (heatTarget - oldHeat) * 0.25f, std::memory_order_relaxed);

    float level = 0.0f;
    for (int ch = 0; ch < c; ++ch)
        level = juce::jmax (level, buffer.getMagnitude (ch, 0, numSamples));

    float grid = 0.0f;
    for (int ch = 0; ch < active.numChannels; ++ch)
        grid = juce::jmax (grid, active.gridDepth * active.channels[(size_t) ch].gridState);

    const float slew = active.slewSamples > 0 ? (float) active.slewBites / (float) active.slewSamples : 0.0f;

    publishMeters (level, active.thermalState, grid, slew, numSamples);
}

void CharrelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (const int c = captureInput (buffer); c > 0)
        passThrough (buffer, c);
}

void CharrelProcessor::passThrough (juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.copyFrom (ch, 0, delayedDry, ch, 0, buffer.getNumSamples());

    resetPending = true;
    resetFadeRemaining = 0;
    heat.store (0.0f, std::memory_order_relaxed);
    publishMeters (0.0f, 0.0f, 0.0f, 0.0f, buffer.getNumSamples());
}

void CharrelProcessor::publishMeters (float level, float thermal, float grid, float slew, int numSamples)
{
    outputLevel.store (level, std::memory_order_relaxed);
    thermalMemory.store (thermal, std::memory_order_relaxed);
    gridBlocking.store (grid, std::memory_order_relaxed);
    slewBiteRate.store (slew, std::memory_order_relaxed);
    outputPeak.raise (level);
    gridPeak.raise (grid);
    blockSeconds.store ((float) (numSamples * secondsPerSample), std::memory_order_relaxed);
    blockCounter.fetch_add (1);
}
