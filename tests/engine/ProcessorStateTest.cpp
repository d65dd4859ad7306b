#include "engine/CharrelProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorIdentity, SmallOverrides)
{
    CharrelProcessor p;
    EXPECT_EQ (p.getName(), "Charrel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}
