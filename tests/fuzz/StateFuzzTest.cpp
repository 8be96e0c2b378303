// Restoring saved states that are damaged, truncated, overgrown or not states at all: every
// input must leave the processor with legal values and a save that restores to the same values
// (StateCheck.h). A fixed-seed mutation stream stands in for the libFuzzer target here, so the
// same check runs in every build, whatever the compiler.

#include "StateCheck.h"
#include "StateMutator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace quarimel_fuzz;

namespace
{
constexpr int inputsPerStream = 50000;

std::vector<Bytes> seedStates()
{
    auto seeds = readFiles (QUARIMEL_FUZZ_SEEDS);
    seeds.push_back (readFile (QUARIMEL_STATE_FIXTURE_V101));
    return seeds;
}

// Writes an input that fails into the working directory, to be kept as a regression.
std::string keep (const Bytes& input, const std::string& name)
{
    const auto path = std::filesystem::absolute ("state-fuzz-failure-" + name + ".bin");
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (input.data()), (std::streamsize) input.size());
    return path.string();
}

Bytes text (const std::string& s)
{
    return { s.begin(), s.end() };
}

// The wrapper around XML text, as the processor writes it.
Bytes stateBlock (const std::string& xml)
{
    Bytes block { 'V', 'C', '2', '!' };

    for (int i = 0; i < 4; ++i)
        block.push_back (static_cast<std::uint8_t> (xml.size() >> (8 * i)));

    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

std::string repeated (const std::string& s, int times)
{
    std::string out;

    for (int i = 0; i < times; ++i)
        out += s;

    return out;
}
std::string manyAttributes (int count)
{
    std::string out;

    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string (i) + "=\"\"";

    return out;
}
} // namespace

TEST (StateFuzz, SeedsAndKeptInputsRestoreCleanly)
{
    auto inputs = seedStates();

    if (std::filesystem::is_directory (QUARIMEL_FUZZ_REGRESSIONS))
        for (auto& input : readFiles (QUARIMEL_FUZZ_REGRESSIONS))
            inputs.push_back (std::move (input));

    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ (checkRestore (inputs[i].data(), inputs[i].size()), "") << "input " << i;
}

// Shapes beyond the reach of short fuzzed inputs: deep nesting, many elements or attributes, long
// text, entities.
TEST (StateFuzz, OvergrownDocumentsRestoreCleanly)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::pair<const char*, Bytes> cases[] {
        { "DeepNesting", stateBlock (declaration + "<PARAMETERS>" + repeated ("<PARAM id=\"RATIO\" value=\"0.6\">", 200000)
                                     + repeated ("</PARAM>", 200000) + "</PARAMETERS>") },
        { "DeepUnclosedNesting", stateBlock (declaration + "<PARAMETERS>" + repeated ("<a>", 500000)) },
        { "ManyNonFiniteValues", stateBlock (declaration + "<PARAMETERS>" + repeated ("<PARAM id=\"RATIO\" value=\"nan\"/>", 100000)
                                             + "</PARAMETERS>") },
        { "ManyElements", stateBlock (declaration + "<PARAMETERS>" + repeated ("<PARAM id=\"RATIO\" value=\"0.6\"/><X/>", 100000)
                                      + "</PARAMETERS>") },
        { "LongValue", stateBlock (declaration + "<PARAMETERS><PARAM id=\"RATIO\" value=\"" + std::string (1000000, '7')
                                   + "\"/></PARAMETERS>") },
        { "LongId", stateBlock (declaration + "<PARAMETERS><PARAM id=\"" + std::string (1000000, 'R') + "\" value=\"1\"/></PARAMETERS>") },
        { "ManyAttributes", stateBlock (declaration + "<PARAMETERS><PARAM id=\"RATIO\" value=\"0.6\"" + manyAttributes (100000) + "/></PARAMETERS>") },
        { "ManyAttributesWithinTheLimits", stateBlock (declaration + "<PARAMETERS><PARAM id=\"RATIO\" value=\"0.6\"" + manyAttributes (7000) + "/></PARAMETERS>") },
        { "SelfReferringEntity", stateBlock (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]><PARAMETERS>&a;</PARAMETERS>") },
        { "EntityOfElements", stateBlock (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY a \"<PARAM>&a;</PARAM>\">]><PARAMETERS>&a;</PARAMETERS>") },
        { "EntityNamedLikeElements", stateBlock (declaration + "<PARAMETERS>&" + repeated ("<a>", 200000) + ";</PARAMETERS>") },
    };

    for (const auto& [name, input] : cases)
        EXPECT_EQ (checkRestore (input.data(), input.size()), "") << name;
}

class StateFuzzStream : public ::testing::TestWithParam<int>
{
};

TEST_P (StateFuzzStream, EveryMutatedStateRestoresCleanly)
{
    StateMutator mutator (seedStates(), readDictionary (QUARIMEL_FUZZ_DICTIONARY), 0x5eed0000u + (std::uint64_t) GetParam());

    for (int i = 0; i < inputsPerStream; ++i)
    {
        const auto input = mutator.next();
        const auto failure = checkRestore (input.data(), input.size());

        if (! failure.empty())
            FAIL() << "input " << i << ": " << failure << "; kept in "
                   << keep (input, std::to_string (GetParam()) + "-" + std::to_string (i));
    }
}

// Four streams, so that a test run spreads them over the machine's cores.
INSTANTIATE_TEST_SUITE_P (StateFuzz, StateFuzzStream, ::testing::Range (0, 4));
