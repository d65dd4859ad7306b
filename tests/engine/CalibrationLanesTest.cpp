// The make-up calibration rendered with drives in lanes against the one-drive-at-a-time render,
// and the lanes' 2x oversampler against juce::dsp::Oversampling.

#include "engine/CalibrationLanes.h"
#include "engine/MakeupTableCache.h"
#include "engine/OversamplerLanes.h"
#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
struct TableComparison
{
    float largestDb = 0.0f;
    int differing = 0;
};

TableComparison compareRenders (int page, double rate, int block, int numChannels, int laneWidth)
{
    PreampCircuit circuit;
    circuit.prepare (page, rate, block, numChannels);

    circuit.recalibrate (0);
    float oneByOne[PreampCircuit::makeupTableSize];
    std::copy (std::begin (circuit.makeupTable), std::end (circuit.makeupTable), oneByOne);

    circuit.recalibrate (laneWidth);
    TableComparison result;

    for (int k = 0; k < PreampCircuit::makeupTableSize; ++k)
    {
        result.largestDb = std::max (result.largestDb, std::abs (circuit.makeupTable[k] - oneByOne[k]));
        result.differing += std::memcmp (&circuit.makeupTable[k], &oneByOne[k], sizeof (float)) != 0 ? 1 : 0;
    }

    return result;
}

TEST (CalibrationLanes, GiveTheOneDriveRendersTable)
{
    const int widest = CalibrationLanes::widestLanes();

    if (widest == 0)
        GTEST_SKIP() << "no lanes here";

    for (int page = 0; page < 3; ++page)
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const int block : { 64, 512 })
            {
                for (const int numChannels : { 1, 2 })
                {
                    const auto c = compareRenders (page, rate, block, numChannels, widest);
                    std::printf ("page %d %6.0f Hz block %3d %d ch, %d lanes: %d entries differ, largest %.6f dB\n",
                                 page, rate, block, numChannels, widest, c.differing, c.largestDb);
                    EXPECT_EQ (c.differing, 0) << page << " " << rate << " " << block << " " << numChannels;
                }
            }
        }
    }
}
} // namespace
