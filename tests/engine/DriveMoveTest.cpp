#include "DriveMoveScenarios.h"
#include "ProcessorInstance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

using namespace charrel;

TEST (DriveMoves, PeakAtMostOneDecibelOverTheSettledEnds)
{
    // Every move of the table, on a sine and on pink noise, on every page and at three rates: the
    // output gain follows the Drive as the circuit does, so no move overshoots what its ends
    // settle at, and neither does a session restored after preparation.
    const char* const pageNames[]{ "Rare", "Medium", "Well" };
    const auto prepare = test::ProcessorInstance::maker();
    constexpr int numMoves = (int) std::size (driveMoves::moves);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto signal : { hosted::Signal::sine, hosted::Signal::pink })
        {
            const auto material = hosted::loopMaterial (signal, rate);
            for (int page = 0; page < 3; ++page)
            {
                const auto settled = driveMoves::settledPeaks (prepare, material, rate, page);
                float db[numMoves];
                for (int m = 0; m < numMoves; ++m)
                    db[m] = driveMoves::overshootDb (prepare, material, rate, page, driveMoves::moves[m], settled);

                std::printf ("%6.0f %-6s %-5s", rate, pageNames[page],
                             signal == hosted::Signal::sine ? "sine" : "pink");
                for (const float d : db)
                    std::printf (" %+6.2f", d);
                std::printf ("\n");

                for (int m = 0; m < numMoves; ++m)
                    EXPECT_LE (db[m], 1.0f) << rate << " " << pageNames[page] << " " << driveMoves::moves[m].name;
            }
        }
}
