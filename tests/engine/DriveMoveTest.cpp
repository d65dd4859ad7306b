#include "DriveMoveScenarios.h"
#include "ProcessorInstance.h"

#include <gtest/gtest.h>

using namespace charrel;

TEST (DriveMoves, PeakAtMostOneDecibelOverTheSettledEnds)
{
    // Every move of the table, on a sine and on pink noise, on every page and at three rates: the
    // output gain follows the Drive as the circuit does, so no move overshoots what its ends
    // settle at, and neither does a session restored after preparation.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& row : driveMoves::overshootTable (test::ProcessorInstance::maker(), rate))
        {
            row.print();
            for (int m = 0; m < driveMoves::numMoves; ++m)
                EXPECT_LE (row.db[m], 1.0f)
                    << rate << " " << driveMoves::pageNames[row.page] << " " << driveMoves::moves[m].name;
        }
}
