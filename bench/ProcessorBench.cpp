// Prints the cost of the processor's block processing, per page and situation, against the two
// bare 2x oversampler pairs the design needs (the circuit's and the dry path's), and the wall and
// CPU time of prepareToPlay, calibrating and with stored tables.

#include "engine/CharrelProcessor.h"
#include "engine/MakeupTableCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// CPU time of the whole process, every thread summed.
double cpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int runs = 7;
constexpr int blocksPerRun = 300;

void setPlain (CharrelProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

juce::AudioBuffer<float> makeNoise (int samples)
{
    juce::AudioBuffer<float> b (numChannels, samples);
    juce::Random random (1);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

// ns per sample per channel of `work` and of `reference`, each of which processes one block: runs
// of the two alternate, so that both see the same load on the machine, and each counts with its
// fastest run, so that other load counts as little as possible.
template <typename Work, typename Reference>
std::pair<double, double> nsPerSample (Work&& work, Reference&& reference)
{
    for (int i = 0; i < 50; ++i)
    {
        work (i);
        reference (i);
    }

    const auto timeRun = [] (auto& process, int run)
    {
        const auto start = Clock::now();
        for (int i = 0; i < blocksPerRun; ++i)
            process (run * blocksPerRun + i);
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        return elapsed.count() / ((double) blocksPerRun * blockSize * numChannels);
    };

    double best = 1.0e30, bestReference = 1.0e30;
    for (int run = 0; run < runs; ++run)
    {
        best = std::min (best, timeRun (work, run));
        bestReference = std::min (bestReference, timeRun (reference, run));
    }
    return { best, bestReference };
}

// Two bare 2x pairs of the circuits' design (the circuit's and the dry path's) on one block.
class BarePairs
{
public:
    explicit BarePairs (const juce::AudioBuffer<float>& sourceToUse) : source (sourceToUse)
    {
        a.initProcessing (blockSize);
        b.initProcessing (blockSize);
    }

    void operator() (int)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            work.copyFrom (ch, 0, source, ch, 0, blockSize);
        juce::dsp::AudioBlock<float> block (work);
        a.processSamplesUp (block);
        a.processSamplesDown (block);
        b.processSamplesUp (block);
        b.processSamplesDown (block);
    }

private:
    const juce::AudioBuffer<float>& source;
    juce::dsp::Oversampling<float> a{ numChannels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                      true };
    juce::dsp::Oversampling<float> b{ numChannels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                      true };
    juce::AudioBuffer<float> work{ numChannels, blockSize };
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = 48000.0;
    const auto source = makeNoise (blockSize * 64);

    BarePairs bare (source);
    std::printf ("Each situation against two bare 2x oversampler pairs (circuit + dry path), measured side by side\n");
    std::printf ("%-8s %-22s %10s %10s %8s\n", "page", "situation", "ns/s/ch", "bare", "ratio");

    const char* pageNames[] = { "Rare", "Medium", "Well" };
    for (int page = 0; page < 3; ++page)
    {
        double steadyRatio = 0.0;
        for (const char* situation : { "steady drive", "ramping drive", "blend 50 %", "page crossfade" })
        {
            CharrelProcessor p;
            setPlain (p, "drive", 50.0f);
            setPlain (p, "page", (float) page);
            const bool halfBlend = situation[0] == 'b';
            setPlain (p, "blend", halfBlend ? 50.0f : 100.0f);
            p.prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> block (numChannels, blockSize);
            juce::MidiBuffer midi;
            const auto [cost, bareCost] = nsPerSample (
                [&] (int i)
                {
                    if (situation[0] == 'r') // a new target every block keeps the ramp running
                        setPlain (p, "drive", (i & 1) ? 40.0f : 60.0f);
                    if (situation[0] == 'p' && i % 2 == 0) // a crossfade always running
                        setPlain (p, "page", (float) ((page + 1 + (i / 2) % 2) % 3));
                    const int offset = (i % 63) * blockSize;
                    for (int ch = 0; ch < numChannels; ++ch)
                        block.copyFrom (ch, 0, source, ch, offset, blockSize);
                    p.processBlock (block, midi);
                },
                bare);
            const double ratio = cost / bareCost;
            if (situation[0] == 's')
                steadyRatio = ratio;
            std::printf ("%-8s %-22s %10.2f %10.2f %8.2f", pageNames[page], situation, cost, bareCost, ratio);
            if (situation[0] != 's')
                std::printf ("   (%.2f x steady)", ratio / steadyRatio);
            std::printf ("\n");
        }
    }

    // Cold: the store of finished make-up tables emptied before each preparation, so all three
    // circuits calibrate. Warm: a second instance, and a re-preparation at a rate already seen.
    std::printf ("\nprepareToPlay, stereo, %d samples (best of %d; CPU time of all threads summed):\n", blockSize,
                 runs);
    std::printf ("  %8s %12s %12s %16s %16s\n", "rate", "cold wall", "cold CPU", "second instance", "re-prepare");

    for (const double prepareRate : { 44100.0, 48000.0, 96000.0 })
    {
        double coldWall = 1.0e30, coldCpu = 1.0e30, second = 1.0e30, again = 1.0e30;

        for (int run = 0; run < runs; ++run)
        {
            MakeupTableCache::clear();
            CharrelProcessor first;
            const auto start = Clock::now();
            const double startCpu = cpuSeconds();
            first.prepareToPlay (prepareRate, blockSize);
            coldCpu = std::min (coldCpu, cpuSeconds() - startCpu);
            coldWall = std::min (coldWall, millisecondsSince (start));

            CharrelProcessor other;
            const auto secondStart = Clock::now();
            other.prepareToPlay (prepareRate, blockSize);
            second = std::min (second, millisecondsSince (secondStart));

            const auto againStart = Clock::now();
            first.prepareToPlay (prepareRate, blockSize);
            again = std::min (again, millisecondsSince (againStart));
        }

        std::printf ("  %6.1f kHz %9.2f ms %9.2f ms %13.2f ms %13.2f ms  (goal 2 ms) %s\n", prepareRate / 1000.0,
                     coldWall, coldCpu * 1000.0, second, again, std::max (second, again) <= 2.0 ? "ok" : "OVER");
    }
    return 0;
}
