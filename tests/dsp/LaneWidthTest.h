#pragma once

#include "BankLanes.h"

#include <gtest/gtest.h>

#include <string>

// A fixture whose tests run once per lane width (1, 4, 8, 16): each holds the banks to its width
// and is skipped where the machine has no such path.
class LaneWidthTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (! BankLanes::limitWidth (GetParam()))
            GTEST_SKIP() << "this machine has no " << GetParam() << "-lane path";
    }

    void TearDown() override { BankLanes::limitWidth (0); }

public:
    static std::string name (const ::testing::TestParamInfo<int>& info) { return std::to_string (info.param) + "lanes"; }
};
