#pragma once

#include <cstddef>
#include <string>

namespace quarimel_fuzz
{

// Restores a block of bytes into the processor as a host may hand it over: the whole block, and,
// when the block ends in the VST3 client's trailer, the part before the trailer that the client
// passes on. For each, in a processor set away from its defaults: every parameter either keeps
// its value or takes a legal one (finite, in range, on its grid); a block that is refused changes
// nothing and is what the next save gives back; otherwise, or once a parameter has changed,
// restoring the processor's own next save changes nothing, and a new instance restored from that
// save holds the same values.
// Returns what went wrong, or an empty string.
std::string checkRestore (const void* data, std::size_t size);

} // namespace quarimel_fuzz
