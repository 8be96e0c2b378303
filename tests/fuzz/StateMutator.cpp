/*
 * Produces a repeatable stream of damaged saved states for the fuzz test, and reads the seed files
 * and token dictionary it works from. next() copies a seed chosen at random, applies one to four
 * mutations and caps the result in length. Each mutation picks one of thirteen edits: bit and byte
 * changes, deletions, token inserts and overwrites, repeated ranges, truncation, splicing in
 * another seed, odd number texts, new header lengths, trailer edits, dropped leading bytes or a
 * fresh header. Every random choice comes from one splitmix64 state set by the constructor, so the
 * same seeds, tokens and seed number give the same stream.
 */
#include "StateMutator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quarimel_fuzz
{
namespace
{
// Applied only at the end of next(); a single mutation may grow the input past it, for example
// eight copies of a 256-byte range.
constexpr std::size_t maxInputSize = 16384;

Bytes bytesOf (const std::string& text)
{
    return { text.begin(), text.end() };
}

// Writes the low byte first and stops at the end of input, never growing it: at offset 4 with
// width 4, a 6-byte input takes only 2 bytes.
void putLittleEndian (Bytes& input, std::size_t offset, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width && offset + i < input.size(); ++i)
        input[offset + i] = static_cast<std::uint8_t> (value >> (8 * i));
}

bool endsWithTrailerTag (const Bytes& input)
{
    static const std::string tag = "JUCEPrivateData";
    // Also requires 8 bytes in front of the tag, room for the size field that stands before it.
    return input.size() >= tag.size() + 8 && std::equal (tag.begin(), tag.end(), input.end() - (long) tag.size());
}

// The trailer that the VST3 client appends, with the bypass flag off or on.
Bytes trailer (bool bypassed)
{
    // Layout: 8 zero bytes, the private data, its length as an 8-byte little-endian number, then
    // the tag; the flag alters one byte of the private data.
    Bytes out (8, 0);
    const auto privateData = bytesOf (std::string ("JUCEPrivateData") + '\0' + "\x01\x01" + "Bypass" + '\0' + "\x01\x01"
                                      + (bypassed ? '\x02' : '\x03') + '\0');
    out.insert (out.end(), privateData.begin(), privateData.end());
    out.resize (out.size() + 8);
    putLittleEndian (out, out.size() - 8, privateData.size(), 8);
    const auto tag = bytesOf ("JUCEPrivateData");
    out.insert (out.end(), tag.begin(), tag.end());
    return out;
}

// Replacement texts for case 8: non-finite, very large or very small, negative and malformed
// spellings of numbers.
const char* const oddNumbers[] { "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "1e308", "1e309", "-0", "0",
                                 "1e-45", "1e-320", "3.4028235e38", "340282356779733661637539395458142568448",
                                 "99999999999999999999999", "0x7f", "-1", "2.5", "15000.000001", "19.99999",
                                 "0.70000001", "4.9e-324", ".", "-", "1e", "+5", " 3", "1,5" };
} // namespace

Bytes readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<Bytes> readFiles (const std::string& directory)
{
    std::vector<std::filesystem::path> paths;

    for (const auto& entry : std::filesystem::directory_iterator (directory))
        if (entry.is_regular_file())
            paths.push_back (entry.path());

    // Sorted because directory order is unspecified, and the seed indices drawn later must name
    // the same files on every platform.
    std::sort (paths.begin(), paths.end());
    std::vector<Bytes> files;

    for (const auto& path : paths)
        files.push_back (readFile (path.string()));

    return files;
}

// Reads quoted tokens, one per line: the text between the first and last quote, where \x and two
// hex digits give one byte and any other backslash gives the next character as it is. Empty lines,
// lines starting with '#' and lines without a pair of quotes are skipped; "" yields an empty
// token.
std::vector<Bytes> readDictionary (const std::string& path)
{
    std::vector<Bytes> tokens;
    std::ifstream in (path);
    std::string line;

    while (std::getline (in, line))
    {
        const auto open = line.find ('"');
        const auto close = line.rfind ('"');

        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open)
            continue;

        Bytes token;

        for (auto i = open + 1; i < close; ++i)
        {
            if (line[i] == '\\' && i + 1 < close && line[i + 1] == 'x' && i + 3 < close)
            {
                token.push_back (static_cast<std::uint8_t> (std::stoi (line.substr (i + 2, 2), nullptr, 16)));
                i += 3;
            }
            else if (line[i] == '\\' && i + 1 < close)
            {
                token.push_back (static_cast<std::uint8_t> (line[++i]));
            }
            else
            {
                token.push_back (static_cast<std::uint8_t> (line[i]));
            }
        }

        tokens.push_back (token);
    }

    return tokens;
}

StateMutator::StateMutator (std::vector<Bytes> seedsIn, std::vector<Bytes> tokensIn, std::uint64_t seed)
    : seeds (std::move (seedsIn)), tokens (std::move (tokensIn)), state (seed)
{
}

// splitmix64: small, and the same on every platform and standard library.
std::uint64_t StateMutator::nextRandom()
{
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::size_t StateMutator::below (std::size_t bound)
{
    // A bound of 0 returns 0, so there is no modulo by zero.
    return bound == 0 ? 0 : static_cast<std::size_t> (nextRandom() % bound);
}

Bytes StateMutator::next()
{
    auto input = seeds[below (seeds.size())];
    // Between 1 and 4 mutations per input.
    const auto count = 1 + below (4);

    for (std::size_t i = 0; i < count; ++i)
        mutate (input);

    if (input.size() > maxInputSize)
        input.resize (maxInputSize);

    return input;
}

void StateMutator::mutate (Bytes& input)
{
    // Draws a position from 0 to size inclusive, so insertions may also append.
    const auto at = [&] { return below (input.size() + 1); };
    const auto insert = [&] (std::size_t position, const Bytes& bytes) {
        input.insert (input.begin() + (long) position, bytes.begin(), bytes.end());
    };

    switch (below (13))
    {
        case 0:
            if (! input.empty())
                input[below (input.size())] ^= static_cast<std::uint8_t> (1u << below (8));
            break;

        case 1:
            if (! input.empty())
                input[below (input.size())] = static_cast<std::uint8_t> (nextRandom());
            break;

        case 2:
        {
            // Deletes 1 to 32 bytes, clipped at the end; a start at size deletes nothing.
            const auto start = at();
            const auto end = std::min (input.size(), start + 1 + below (32));
            input.erase (input.begin() + (long) start, input.begin() + (long) end);
            break;
        }

        case 3:
            insert (at(), tokens[below (tokens.size())]);
            break;

        case 4:
        {
            const auto& token = tokens[below (tokens.size())];
            const auto position = at();
            // Overwrites in place, padding with zero bytes when the token runs past the end.
            input.resize (std::max (input.size(), position + token.size()));
            std::copy (token.begin(), token.end(), input.begin() + (long) position);
            break;
        }

        case 5:
        {
            // A copied range grows the structures: repeated elements, attributes, nesting.
            const auto start = at();
            const auto end = std::min (input.size(), start + 1 + below (256));
            const Bytes range (input.begin() + (long) start, input.begin() + (long) end);
            // Each copy is inserted at start, giving 1 to 8 copies in front of the original range.
            const auto repeats = 1 + below (8);

            for (std::size_t i = 0; i < repeats; ++i)
                insert (start, range);
            break;
        }

        case 6:
            // Truncates to a random length, possibly empty.
            input.resize (at());
            break;

        case 7:
        {
            const auto& other = seeds[below (seeds.size())];
            const auto from = below (other.size() + 1);
            // Keeps a random prefix and appends the tail of another seed from a random offset.
            input.resize (at());
            input.insert (input.end(), other.begin() + (long) from, other.end());
            break;
        }

        case 8:
        {
            // A number in the text, often a value, becomes an odd one.
            const auto start = at();
            // Finds the first digit at or after start; with none, the number text is simply
            // appended at the end.
            const auto digit = std::find_if (input.begin() + (long) start, input.end(), [] (std::uint8_t c) { return c >= '0' && c <= '9'; });
            auto end = digit;

            while (end != input.end() && ((*end >= '0' && *end <= '9') || *end == '.' || *end == 'e' || *end == '-'))
                ++end;

            const auto position = (std::size_t) (digit - input.begin());
            input.erase (digit, end);
            insert (position, bytesOf (oddNumbers[below (std::size (oddNumbers))]));
            break;
        }

        case 9:
        {
            // Rewrites the 4-byte length at offset 4, behind the magic; in an unaltered block size
            // - 9 is the text's length, and size - 8 and size - 10 lie one byte either side.
            const std::uint64_t lengths[] { nextRandom(), 0, 1, 0x7fffffff, 0x80000000, 0xffffffff,
                                            input.size() - 8, input.size() - 9, input.size() - 10, input.size() };
            putLittleEndian (input, 4, lengths[below (std::size (lengths))], 4);
            break;
        }

        case 10:
            if (endsWithTrailerTag (input))
            {
                // Rewrites the size field in front of the 15-byte tag. 29 is the length that
                // trailer() writes; size - 31 leaves nothing before the trailer, and size - 23
                // overruns the block.
                const std::uint64_t sizes[] { nextRandom(), 0, 1, 29, 30, input.size() - 31, input.size() - 23,
                                              input.size(), below (input.size()) };
                putLittleEndian (input, input.size() - 23, sizes[below (std::size (sizes))], 8);
            }
            else
            {
                const auto t = trailer (below (2) == 1);
                input.insert (input.end(), t.begin(), t.end());
            }
            break;

        case 11:
            // Drops 1 to 12 leading bytes, often cutting into the header.
            input.erase (input.begin(), input.begin() + (long) std::min<std::size_t> (input.size(), 1 + below (12)));
            break;

        default:
        {
            // The wrapper's magic and length around whatever the text has become.
            Bytes header { 'V', 'C', '2', '!', 0, 0, 0, 0 };
            // The new length is the size before the header is added, so it covers all the bytes
            // behind it.
            putLittleEndian (header, 4, input.size(), 4);
            insert (0, header);
            break;
        }
    }
}

} // namespace quarimel_fuzz
