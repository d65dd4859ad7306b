// Prints the cost of the three kernels alone at the 2x rate of 48 kHz, stereo, at drive 0.6: the
// fastest of several passes over a driven programme, in ns per 2x sample per channel. The
// circuit's own cost is in CircuitBench; this isolates the part between the oversampler's two
// halves. Run a Release build: bench/KernelBench [PASSES [PAGE]] (PAGE 0 Rare, 1 Medium, 2 Well
// runs that one only, for a profiler).

#include "bench/PinkProgramme.h"
#include "engine/PreampCircuit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int blockSize = 512; // host samples per chunk
constexpr int numChannels = 2;
constexpr int numBlocks = 200; // 2x blocks per pass
constexpr float drive = 0.6f;

using Clock = std::chrono::steady_clock;

double kernelNanoseconds (int page, int passes)
{
    PreampCircuit circuit;
    circuit.prepare (page, 48000.0, blockSize, numChannels);

    // The drive's settings as a chunk makes them.
    const auto settings = PreampCircuit::settingsForDrive (circuit.voicing, drive);
    circuit.shapedDrive = settings.shapedDrive;
    circuit.gridDepth = settings.gridDepth;
    circuit.slewLimit = settings.slewLimit;
    const float inputGain = settings.inputGain;

    const int n = 2 * blockSize;
    juce::AudioBuffer<float> programme (numChannels, n * numBlocks), block (numChannels, n);
    fillPinkProgramme (programme, inputGain, 0.9f);
    double best = 1.0e30;

    for (int pass = 0; pass < passes; ++pass)
    {
        circuit.reset();
        double seconds = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int c = 0; c < numChannels; ++c)
                block.copyFrom (c, 0, programme, c, b * n, n);

            juce::dsp::AudioBlock<float> audio (block);
            const auto start = Clock::now();

            if (page == 0)
                circuit.processRare (audio, numChannels);
            else if (page == 1)
                circuit.processMedium (audio, numChannels);
            else
                circuit.processWell (audio, numChannels);

            seconds += std::chrono::duration<double> (Clock::now() - start).count();
        }

        best = std::min (best, seconds);
    }

    return 1.0e9 * best / ((double) n * numBlocks * numChannels);
}
} // namespace

int main (int argc, char** argv)
{
    const int passes = argc >= 2 ? std::max (1, std::atoi (argv[1])) : 20;
    const int only = argc >= 3 ? std::atoi (argv[2]) : -1;
    const char* names[3]{ "Rare", "Medium", "Well" };

    std::printf ("Kernels alone, 2x rate of 48000 Hz, stereo, drive %.1f (ns per 2x sample per channel)\n", drive);

    for (int page = 0; page < 3; ++page)
        if (only < 0 || only == page)
            std::printf ("%-8s %6.3f\n", names[page], kernelNanoseconds (page, passes));

    return 0;
}
