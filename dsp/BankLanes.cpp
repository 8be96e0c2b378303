#include "BankLanes.h"

#include "BankKernel.h"

#include <atomic>

namespace
{
struct Width
{
    int lanes;
    BankLanes::Kernel kernel;
};

// Every width of this build, narrowest first; the wider ones are used only where the CPU has
// their instruction set.
constexpr Width allWidths[] {
    { 1, runBankLanes1 },
    { 4, runBankLanes4 },
#if defined(QUARIMEL_WIDE_LANES) && defined(__x86_64__)
    { 8, runBankLanes8 },
    { 16, runBankLanes16 },
#endif
};

bool cpuRuns (int lanes)
{
#if defined(QUARIMEL_WIDE_LANES) && defined(__x86_64__)
    __builtin_cpu_init();

    if (lanes == 16)
        return __builtin_cpu_supports ("avx512f");

    if (lanes == 8)
        return __builtin_cpu_supports ("avx2");
#endif
    return lanes == 1 || lanes == 4;
}

int widestSupported()
{
    static const int widest = [] {
        int lanes = 1;

        for (const auto& width : allWidths)
            if (cpuRuns (width.lanes))
                lanes = width.lanes;

        return lanes;
    }();

    return widest;
}

// Four lanes in AVX encoding where the wider paths are in use, SSE2 otherwise (and whenever the
// width is held to 4, so that tests and benchmarks reach the baseline's kernel).
BankLanes::Kernel kernelFor (const Width& width, int widest)
{
#if defined(QUARIMEL_WIDE_LANES) && defined(__x86_64__)
    if (width.lanes == 4 && widest >= 8)
        return runBankLanes4Avx2;
#else
    static_cast<void> (widest);
#endif
    return width.kernel;
}

std::atomic<int> widthLimit { 0 };

int widthInUse()
{
    const int limit = widthLimit.load (std::memory_order_relaxed);
    return limit != 0 ? limit : widestSupported();
}
} // namespace

int BankLanes::width()
{
    return widthInUse();
}

bool BankLanes::supportsWidth (int lanes)
{
    for (const auto& width : allWidths)
        if (width.lanes == lanes)
            return cpuRuns (lanes);

    return false;
}

bool BankLanes::limitWidth (int lanes)
{
    if (lanes != 0 && ! supportsWidth (lanes))
        return false;

    widthLimit.store (lanes, std::memory_order_relaxed);
    return true;
}

BankLanes::BankLanes (Quarimel* const* banksToRun, int count)
    : numBanks (count)
{
    for (int lane = 0; lane < numBanks; ++lane)
    {
        auto& bank = *banksToRun[lane];
        banks[lane] = &bank;
        state.outputScale[lane] = bank.outputScale();
        state.inputLevel[lane] = bank.inputLevel;
        state.levelDecay[lane] = bank.levelDecay;

        for (int i = 0; i < Quarimel::numBands; ++i)
        {
            const auto& filter = bank.bpf[(size_t) i];
            auto& band = state.bands[i];
            band.b0[lane] = filter.b[0];
            band.b1[lane] = filter.b[1];
            band.b2[lane] = filter.b[2];
            band.a1[lane] = filter.a[1];
            band.a2[lane] = filter.a[2];
            band.feedback[lane] = filter.Q / 1050.0f;
            band.gain[lane] = bank.bandGains[(size_t) i];

            for (int slot = 0; slot < 3; ++slot)
            {
                band.x[slot][lane] = filter.x[slot];
                band.y[slot][lane] = filter.y[slot];
            }
        }
    }

    // Each group takes the narrowest width that holds the banks left (a lone bank the scalar
    // path, which is quickest for one), or the widest in use when none does. Lanes past the last
    // bank run silent.
    const int widest = widthInUse();

    for (int first = 0; first < numBanks;)
    {
        const int left = numBanks - first;
        const Width* chosen = nullptr;

        for (const auto& width : allWidths)
            if (width.lanes <= widest && cpuRuns (width.lanes) && (chosen == nullptr || chosen->lanes < left))
                chosen = &width;

        groups[numGroups++] = { kernelFor (*chosen, widest), first, chosen->lanes };
        first += chosen->lanes;
    }
}

BankLanes::~BankLanes()
{
    for (int lane = 0; lane < numBanks; ++lane)
    {
        auto& bank = *banks[lane];
        bank.inputLevel = state.inputLevel[lane];

        for (int i = 0; i < Quarimel::numBands; ++i)
        {
            auto& filter = bank.bpf[(size_t) i];
            const auto& band = state.bands[i];

            for (int slot = 0; slot < 3; ++slot)
            {
                filter.x[slot] = band.x[slot][lane];
                filter.y[slot] = band.y[slot][lane];
            }
        }
    }
}

void BankLanes::run (const float* const* inputs, float* output, int numSamples)
{
    for (int g = 0; g < numGroups; ++g)
    {
        const auto& group = groups[g];
        const float* laneInputs[maxBanks] {};

        for (int lane = 0; lane < group.numLanes; ++lane)
            if (group.firstLane + lane < numBanks)
                laneInputs[lane] = inputs[group.firstLane + lane];

        group.kernel (state, group.firstLane, laneInputs, output + group.firstLane, numSamples);
    }
}
