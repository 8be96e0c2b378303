#include "RatioReporter.h"

#include <cstdio>
#include <ostream>

namespace
{
const std::string fastSuffix = "/fast";
const std::string literalSuffix = "/literal";

bool endsWith (const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

void RatioReporter::ReportRuns (const std::vector<Run>& reports)
{
    ConsoleReporter::ReportRuns (reports);

    for (const auto& run : reports)
    {
        const auto frame = run.counters.find ("frame_time");
        const auto share = run.counters.find ("cpu_per_audio_s");

        if (run.run_type != Run::RT_Iteration || run.error_occurred || frame == run.counters.end() || share == run.counters.end())
            continue;

        const auto name = run.benchmark_name();
        const bool fast = endsWith (name, fastSuffix);

        if (! fast && ! endsWith (name, literalSuffix))
            continue;

        const auto key = name.substr (0, name.size() - (fast ? fastSuffix : literalSuffix).size());

        if (pairs.find (key) == pairs.end())
            order.push_back (key);

        auto& figures = fast ? pairs[key].fast : pairs[key].literal;
        figures.frameNanoseconds += frame->second.value * 1.0e9;
        figures.coreShare += share->second.value;
        ++figures.runs;
    }
}

void RatioReporter::Finalize()
{
    if (! order.empty())
        printRatios (GetOutputStream());

    ConsoleReporter::Finalize();
}

void RatioReporter::printRatios (std::ostream& out)
{
    char line[160];
    std::snprintf (line, sizeof line, "\n%-28s %14s %10s %14s %10s %9s\n", "processBlock, 48 kHz", "fast ns/frame",
                   "core %", "literal ns/fr", "core %", "speed-up");
    out << line;

    for (const auto& key : order)
    {
        const auto& pair = pairs[key];

        if (pair.fast.runs == 0 || pair.literal.runs == 0)
            continue;

        const double fastFrame = pair.fast.frameNanoseconds / pair.fast.runs;
        const double literalFrame = pair.literal.frameNanoseconds / pair.literal.runs;
        std::snprintf (line, sizeof line, "%-28s %14.1f %10.3f %14.1f %10.3f %8.1fx\n", key.c_str(), fastFrame,
                       100.0 * pair.fast.coreShare / pair.fast.runs, literalFrame,
                       100.0 * pair.literal.coreShare / pair.literal.runs, literalFrame / fastFrame);
        out << line;
    }
}
