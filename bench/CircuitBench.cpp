// Prints the cost of the three preamp circuits against a bare 2x oversampler of the same design,
// and the wall and CPU time of their preparation, calibrating and with stored tables. Run a Release build:
// bench/CircuitBench (see also --profile and --fingerprint below).

#include "bench/PinkProgramme.h"
#include "engine/MakeupTableCache.h"
#include "engine/PreampCircuit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr double secondsPerRun = 2.0; // audio seconds per measurement
constexpr int repeats = 9;            // the fastest of these is reported

using Clock = std::chrono::steady_clock;

double elapsedSeconds (Clock::time_point since) { return std::chrono::duration<double> (Clock::now() - since).count(); }

// CPU time of the whole process, every thread summed.
double cpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Runs `process` once over the source in blocks, keeping each block's fastest time so far.
template <typename Process>
void measureOnce (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& block, std::vector<double>& best,
                  Process&& process)
{
    for (size_t b = 0; b < best.size(); ++b)
    {
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, source, c, (int) b * blockSize, blockSize);

        const auto start = Clock::now();
        process (block);
        best[b] = std::min (best[b], elapsedSeconds (start));
    }
}

// ns per sample per channel of two processes, run in turns so that both see the same load on the
// machine; each block counts with its fastest run, which keeps other processes' bursts out.
template <typename ProcessA, typename ProcessB>
std::pair<double, double> measurePair (const juce::AudioBuffer<float>& source, ProcessA&& a, ProcessB&& b)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    const size_t numBlocks = (size_t) (source.getNumSamples() / blockSize);
    std::vector<double> bestA (numBlocks, 1.0e30), bestB (numBlocks, 1.0e30);

    for (int r = 0; r < repeats; ++r)
    {
        measureOnce (source, block, bestA, a);
        measureOnce (source, block, bestB, b);
    }

    const double perSample = 1.0e9 / ((double) numBlocks * blockSize * numChannels);
    double totalA = 0.0, totalB = 0.0;

    for (size_t i = 0; i < numBlocks; ++i)
    {
        totalA += bestA[i];
        totalB += bestB[i];
    }

    return { totalA * perSample, totalB * perSample };
}

std::unique_ptr<juce::dsp::Oversampling<float>> makeBareOversampler()
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) blockSize);
    return oversampler;
}

const char* pageName (int index) { return index == 0 ? "Rare" : (index == 1 ? "Medium" : "Well"); }

// `CircuitBench --profile PAGE [SECONDS]` only runs one page's circuit at 48 kHz (default 10 s),
// for a sampling profiler to break its cost down by stage.
int profile (const char* page, double seconds)
{
    int index = 0;

    while (index < 3 && juce::String (pageName (index)).compareIgnoreCase (page) != 0)
        ++index;

    if (index == 3)
    {
        std::fprintf (stderr, "unknown page %s (Rare, Medium or Well)\n", page);
        return 2;
    }

    juce::AudioBuffer<float> programme (numChannels, (int) (48000.0 * secondsPerRun) / blockSize * blockSize);
    fillPinkProgramme (programme);
    PreampCircuit circuit;
    circuit.prepare (index, 48000.0, blockSize, numChannels);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    const auto start = Clock::now();

    while (elapsedSeconds (start) < seconds)
    {
        for (int b = 0; b + blockSize <= programme.getNumSamples(); b += blockSize)
        {
            for (int c = 0; c < numChannels; ++c)
                block.copyFrom (c, 0, programme, c, b, blockSize);

            circuit.processWhole (block, 0.6f, true);
        }
    }

    return 0;
}
// `CircuitBench --fingerprint` prints a hash of every page's output at each rate, steady at drive
// 0.6 and with the drive moving every 32 samples, from a cold start; changes meant to keep the
// sound bit for bit must leave every line as it was.
int fingerprint()
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::AudioBuffer<float> programme (numChannels, (int) (rate * 0.5) / blockSize * blockSize);
        fillPinkProgramme (programme);

        for (int page = 0; page < 3; ++page)
        {
            for (const bool moving : { false, true })
            {
                PreampCircuit circuit;
                circuit.prepare (page, rate, blockSize, numChannels);
                juce::AudioBuffer<float> block (numChannels, blockSize);
                std::uint64_t hash = 14695981039346656037ull; // FNV-1a over the output's bits
                int step = 0;

                for (int b = 0; b + blockSize <= programme.getNumSamples(); b += blockSize)
                {
                    for (int c = 0; c < numChannels; ++c)
                        block.copyFrom (c, 0, programme, c, b, blockSize);

                    if (moving)
                    {
                        for (int s = 0; s < blockSize; s += 32, ++step)
                        {
                            float* data[2]{ block.getWritePointer (0, s), block.getWritePointer (1, s) };
                            juce::AudioBuffer<float> piece (data, numChannels, 32);
                            circuit.processChunk (piece, 0.5f + 0.5f * std::sin (0.01f * (float) step), true);
                        }
                    }
                    else
                    {
                        circuit.processWhole (block, 0.6f, true);
                    }

                    for (int c = 0; c < numChannels; ++c)
                    {
                        for (int i = 0; i < blockSize; ++i)
                        {
                            std::uint32_t bits;
                            const float v = block.getSample (c, i);
                            std::memcpy (&bits, &v, sizeof bits);
                            hash = (hash ^ bits) * 1099511628211ull;
                        }
                    }
                }

                std::uint64_t tableHash = 14695981039346656037ull;

                for (const float entry : circuit.makeupTable)
                {
                    std::uint32_t bits;
                    std::memcpy (&bits, &entry, sizeof bits);
                    tableHash = (tableHash ^ bits) * 1099511628211ull;
                }

                std::printf ("%-8s %6.0f %-7s output %016llx  table %016llx\n", pageName (page), rate,
                             moving ? "moving" : "steady", (unsigned long long) hash, (unsigned long long) tableHash);
            }
        }
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedNoDenormals noDenormals;

    if (argc >= 3 && juce::String (argv[1]) == "--profile")
        return profile (argv[2], argc >= 4 ? std::atof (argv[3]) : 10.0);

    if (argc >= 2 && juce::String (argv[1]) == "--fingerprint")
        return fingerprint();
    const double goals[3]{ 2.5, 2.0, 2.0 };

    std::printf ("Circuit cost, stereo, %d-sample blocks, drive 0.6, gain stage on (ns per sample per channel)\n",
                 blockSize);
    std::printf ("%-8s %8s %10s %10s %7s %6s\n", "page", "rate", "circuit", "bare 2x", "ratio", "goal");

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::AudioBuffer<float> programme (numChannels, (int) (rate * secondsPerRun) / blockSize * blockSize);
        fillPinkProgramme (programme);

        for (int page = 0; page < 3; ++page)
        {
            PreampCircuit circuit;
            circuit.prepare (page, rate, blockSize, numChannels);
            auto bare = makeBareOversampler();
            const auto [circuitNs, bareNs] = measurePair (
                programme, [&] (juce::AudioBuffer<float>& b) { circuit.processWhole (b, 0.6f, true); },
                [&] (juce::AudioBuffer<float>& b)
                {
                    juce::dsp::AudioBlock<float> audio (b);
                    bare->processSamplesUp (audio);
                    bare->processSamplesDown (audio);
                });

            const double ratio = circuitNs / bareNs;
            std::printf ("%-8s %8.0f %10.2f %10.2f %7.2f %6.1f %s\n", pageName (page), rate, circuitNs, bareNs, ratio,
                         goals[page], ratio <= goals[page] ? "ok" : "OVER");
        }
    }

    // Cold: every table calibrated (the store of finished tables emptied first). Warm: a second
    // instance, whose tables come from the store.
    std::printf ("\nPreparation at 48000 Hz, stereo, %d (best of %d; CPU time of all threads)\n", blockSize, repeats);

    for (const bool cold : { true, false })
    {
        double all = 1.0e30, allCpu = 1.0e30;
        double single[3]{ 1.0e30, 1.0e30, 1.0e30 };

        for (int r = 0; r < repeats; ++r)
        {
            if (cold)
                MakeupTableCache::clear();

            PreampCircuit circuits[3];
            const auto start = Clock::now();
            const double startCpu = cpuSeconds();

            for (int page = 0; page < 3; ++page)
            {
                const auto one = Clock::now();
                circuits[page].prepare (page, 48000.0, blockSize, numChannels);
                single[page] = std::min (single[page], elapsedSeconds (one));
            }

            all = std::min (all, elapsedSeconds (start));
            allCpu = std::min (allCpu, cpuSeconds() - startCpu);
        }

        std::printf ("  %s\n", cold ? "cold (calibrating)" : "warm (stored tables)");

        for (int page = 0; page < 3; ++page)
            std::printf ("    %-8s %7.2f ms\n", pageName (page), single[page] * 1000.0);

        const double goal = cold ? 20.0 : 2.0;
        std::printf ("    all three %6.2f ms wall (goal %.0f ms) %s, %6.2f ms CPU\n", all * 1000.0, goal,
                     all * 1000.0 <= goal ? "ok" : "OVER", allCpu * 1000.0);
    }

    return 0;
}
