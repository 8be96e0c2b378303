#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarimel_fuzz
{

using Bytes = std::vector<std::uint8_t>;

Bytes readFile (const std::string& path);

// Every file of a directory, in name order.
std::vector<Bytes> readFiles (const std::string& directory);

// The tokens of a libFuzzer dictionary ("text" per line, \xNN and \\ escapes, # comments).
std::vector<Bytes> readDictionary (const std::string& path);

// A fixed-seed stream of saved states damaged the way projects and fuzzers damage them: each
// input is a seed with a few stacked mutations (bits, bytes, cut and copied ranges, dictionary
// tokens, odd numbers, header lengths, trailer sizes, splices with another seed). The same seed
// always gives the same stream.
class StateMutator
{
public:
    StateMutator (std::vector<Bytes> seeds, std::vector<Bytes> tokens, std::uint64_t seed);

    Bytes next();

private:
    std::uint64_t nextRandom();
    std::size_t below (std::size_t bound);
    void mutate (Bytes& input);

    std::vector<Bytes> seeds;
    std::vector<Bytes> tokens;
    std::uint64_t state;
};

} // namespace quarimel_fuzz
