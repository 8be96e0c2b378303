#pragma once

#include <cstddef>
#include <string>

namespace quarimel_fuzz
{

// Restores a block of bytes into the processor as a host may hand it over: the whole block, and,
// when the block ends in the VST3 client's trailer, the part before the trailer that the client
// passes on. For each:
// - in a fresh instance, as on opening a project, a block that is refused changes nothing and is
//   what the next save gives back, until a parameter changes;
// - in an instance set away from its defaults, every parameter either keeps its value or takes a
//   legal one (finite, in range, on its grid), and a refused block changes nothing;
// - a new instance restored from the next save holds the same values, and so it does again once
//   every parameter has been moved: the save is written as the framework writes it, duplicate
//   elements included, and must never be refused.
// Returns what went wrong, or an empty string.
std::string checkRestore (const void* data, std::size_t size);

} // namespace quarimel_fuzz
