#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

// The console report, followed by a table that sets each case of the product beside the same case
// of the literal rendering: time per sample frame, share of one core that real time needs, and how
// many times faster the product is. Cases pair up by name: "<case>/literal" with "<case>/fast" and
// with "<case>/lanes:<n>", the product held to n lanes. The table names the CPU and the width the
// plug-in chooses on it.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& reports) override;
    void Finalize() override;

private:
    void printRatios (std::ostream& out);

    struct Figures
    {
        double frameNanoseconds = 0.0;
        double coreShare = 0.0;
        int runs = 0;
    };

    struct Case
    {
        std::vector<std::string> variants; // "fast" or a lane count, in the order they ran
        std::map<std::string, Figures> fast;
        Figures literal;
    };

    std::vector<std::string> order;
    std::map<std::string, Case> cases;
};
