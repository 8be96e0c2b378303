#include "BPF.h"

#include <gtest/gtest.h>

TEST (BPF, DefaultFilterIsSilent)
{
    zelmo::Filter::BPF filter;
    EXPECT_EQ (filter.process (1.0f), 0.0f);
}
