/*
 * Collects the frame-time and core-share counters of each finished run and groups them by case
 * name into a literal side and the product's variants, then prints one row per variant after the
 * console report. ReportRuns fills order and cases as runs arrive. Finalize prints the table only
 * when some case was recorded, and then finishes the console report. Repeated runs of one variant
 * add into the same Figures and are averaged by their run count.
 */
#include "RatioReporter.h"

#include "BankLanes.h"

#include <cstdio>
#include <fstream>
#include <ostream>

namespace
{
const std::string fastSuffix = "/fast";
const std::string literalSuffix = "/literal";
const std::string lanesMark = "/lanes:";

bool endsWith (const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The CPU's name and family as the kernel reports them; empty where there is no /proc/cpuinfo.
std::string cpuModel()
{
    std::ifstream info ("/proc/cpuinfo");
    std::string line, name, family;

    // The loop stops once both fields are found, so the first processor's entries are the ones
    // kept.
    while (std::getline (info, line) && (name.empty() || family.empty()))
    {
        const auto colon = line.find (':');

        // The value starts two characters past the colon, after ": ", so a line with nothing there
        // is skipped.
        if (colon == std::string::npos || colon + 2 > line.size())
            continue;

        const auto value = line.substr (colon + 2);

        if (line.rfind ("model name", 0) == 0 && name.empty())
            name = value;
        else if (line.rfind ("cpu family", 0) == 0 && family.empty())
            family = value;
    }

    return family.empty() ? name : name + ", family " + family;
}
} // namespace

void RatioReporter::ReportRuns (const std::vector<Run>& reports)
{
    ConsoleReporter::ReportRuns (reports);

    for (const auto& run : reports)
    {
        const auto frame = run.counters.find ("frame_time");
        const auto share = run.counters.find ("cpu_per_audio_s");

        // Aggregate rows such as means and medians, and failed runs, are left out so they do not
        // add twice to the sums.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || frame == run.counters.end() || share == run.counters.end())
            continue;

        const auto name = run.benchmark_name();
        std::string key, variant;

        // For example, "Processor/EffectStereo/lanes:8" gives key "Processor/EffectStereo" and
        // variant "8". "/literal" leaves the variant empty, which marks the literal side.
        if (endsWith (name, literalSuffix))
            key = name.substr (0, name.size() - literalSuffix.size());
        else if (endsWith (name, fastSuffix))
            key = name.substr (0, name.size() - fastSuffix.size()), variant = "fast";
        else if (const auto mark = name.rfind (lanesMark); mark != std::string::npos)
            key = name.substr (0, mark), variant = name.substr (mark + lanesMark.size());
        else
            continue;

        // The map sorts its keys, so order keeps cases in the order they first ran.
        if (cases.find (key) == cases.end())
            order.push_back (key);

        auto& entry = cases[key];

        if (! variant.empty() && entry.fast.find (variant) == entry.fast.end())
            entry.variants.push_back (variant);

        auto& figures = variant.empty() ? entry.literal : entry.fast[variant];
        // The counter is an inverted rate, so its value is seconds per frame; multiplying by 1e9
        // gives nanoseconds.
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
    // Compared as a string with each lane variant to place the "*" mark.
    const auto chosen = std::to_string (BankLanes::width());
    char line[200];
    std::snprintf (line, sizeof line, "\nCPU: %s; the plug-in runs its banks %s lanes wide here (marked *)\n",
                   cpuModel().c_str(), chosen.c_str());
    out << line;
    std::snprintf (line, sizeof line, "%-28s %6s %14s %10s %14s %10s %9s\n", "48 kHz", "lanes", "fast ns/frame", "core %",
                   "literal ns/fr", "core %", "speed-up");
    out << line;

    for (const auto& key : order)
    {
        auto& entry = cases[key];

        // With no literal run there is nothing to divide by, so the case prints no row.
        if (entry.literal.runs == 0)
            continue;

        const double literalFrame = entry.literal.frameNanoseconds / entry.literal.runs;
        const double literalShare = 100.0 * entry.literal.coreShare / entry.literal.runs;

        for (const auto& variant : entry.variants)
        {
            const auto& fast = entry.fast[variant];
            const double fastFrame = fast.frameNanoseconds / fast.runs;
            const auto lanes = variant == "fast" ? std::string ("-") : variant + (variant == chosen ? "*" : " ");
            // The speed-up is literal over fast: 120 ns against 15 ns prints 8.0x.
            std::snprintf (line, sizeof line, "%-28s %6s %14.1f %10.3f %14.1f %10.3f %8.1fx\n", key.c_str(), lanes.c_str(),
                           fastFrame, 100.0 * fast.coreShare / fast.runs, literalFrame, literalShare, literalFrame / fastFrame);
            out << line;
        }
    }
}
