// Restoring saved states that are damaged, truncated, overgrown or not states at all: every
// input must leave the processor with legal values and a save that restores to the same values
// (StateCheck.h). A fixed-seed mutation stream stands in for the libFuzzer target here, so the
// same check runs in every build, whatever the compiler.

#include "StateCheck.h"
#include "StateGuard.h"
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
        { "SelfReferringEntity", stateBlock (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]><PARAMETERS>&a;</PARAMETERS>") },
        { "EntityOfElements", stateBlock (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY a \"<PARAM>&a;</PARAM>\">]><PARAMETERS>&a;</PARAMETERS>") },
        { "EntityNamedLikeElements", stateBlock (declaration + "<PARAMETERS>&" + repeated ("<a>", 200000) + ";</PARAMETERS>") },
    };

    for (const auto& [name, input] : cases)
        EXPECT_EQ (checkRestore (input.data(), input.size()), "") << name;
}

// Valid values beside foreign content at and around each limit, of the kinds that other tools or
// later versions could add; among them text that a save writes several times longer, as
// character references.
TEST (StateFuzz, ForeignContentNearTheLimitsRestoresCleanly)
{
    const auto withForeign = [] (const std::string& content)
    {
        return stateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"RATIO\" value=\"0.6\"/>"
                           "<PARAM id=\"RESONANCE\" value=\"42.0\"/><PARAM id=\"DRYWET\" value=\"0.25\"/>" + content + "</PARAMETERS>");
    };
    const auto letters = [] (const char* letter, int count) { return "<X a=\"" + repeated (letter, count) + "\"/>"; };
    const auto nested = [] (int levels) { return repeated ("<a>", levels) + repeated ("</a>", levels); };
    const auto element = [] (int attributes) { return "<X" + manyAttributes (attributes) + "/>"; };
    const auto spaces = [] (int count) { return std::string ((size_t) count, ' '); };
    const auto accented = "\xc3\xa9";    // two bytes, six in a save
    const auto musical = "\xf0\x9d\x84\x9e"; // four bytes, nine in a save
    const auto quote = "\"";                // one byte, six in a save
    constexpr auto maxText = StateGuard::maxTextBytes;
    constexpr auto maxDepth = StateGuard::maxDepth;
    constexpr auto maxAttributes = StateGuard::maxAttributesPerElement;

    const std::pair<std::string, Bytes> cases[] {
        { "100AccentedLetters", withForeign (letters (accented, 100)) },
        { "8000AccentedLetters", withForeign (letters (accented, 8000)) },
        { "20000AccentedLetters", withForeign (letters (accented, 20000)) },
        { "30000AccentedLetters", withForeign (letters (accented, 30000)) },
        { "AccentedLettersJustWithinTheSave", withForeign (letters (accented, maxText / 6 - 300)) },
        { "AccentedLettersJustBeyondTheSave", withForeign (letters (accented, maxText / 6 - 100)) },
        { "AccentedLettersUpToTheText", withForeign (letters (accented, maxText / 2 - 200)) },
        { "MusicalSymbolsAroundTheSave", withForeign (letters (musical, maxText / 9 - 200)) },
        { "QuotesAroundTheSave", withForeign ("<X a='" + repeated (quote, maxText / 6 - 300) + "'/>") },
        { "SpacesUpToTheText", withForeign (spaces (maxText - 400)) },
        { "SpacesBeyondTheText", withForeign (spaces (maxText)) },
        { "NestingToTheLimit", withForeign (nested (maxDepth - 1)) },
        { "NestingBeyondTheLimit", withForeign (nested (maxDepth)) },
        { "AttributesToTheLimit", withForeign (element (maxAttributes)) },
        { "AttributesBeyondTheLimit", withForeign (element (maxAttributes + 1)) },
        { "AttributesToTheLimitOnAParameter", withForeign ("<PARAM id=\"ATTACK\"" + manyAttributes (maxAttributes - 1) + "/>") },
        { "SecondElementOfAParameterAtTheLimit",
          stateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"RATIO\" value=\"0.75\"/>"
                      "<PARAM id=\"ATTACK\" value=\"2.0\"/><PARAM id=\"ATTACK\"" + manyAttributes (maxAttributes - 1) + "/></PARAMETERS>") },
        { "FirstElementOfAParameterAtTheLimit",
          stateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"RATIO\" value=\"0.75\"/>"
                      "<PARAM id=\"ATTACK\"" + manyAttributes (maxAttributes - 1) + "/><PARAM id=\"ATTACK\" value=\"2.0\"/></PARAMETERS>") },
        { "ManyElementsWithinTheSave", withForeign (repeated ("<X a=\"\xc3\xa9\"/>", maxText / 15 - 200)) },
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
