#pragma once

// The framework's XML reader recurses once per nested element, through entity text as well,
// follows a document's own entity definitions into unbounded recursion, loops for ever on a
// processing instruction followed by text inside an element, and reads past the end of its text
// after invalid UTF-8 or an unclosed character reference; parts of reading a state into the
// parameter tree take time growing with the square of an element's attribute count. A damaged or
// hostile state could so crash or freeze the host before the reader gives up. The states this
// plug-in writes are valid UTF-8 under a kilobyte, with two dozen tags, no document type
// definition and only the plain character references; a state far outside that is refused
// before it is parsed, like one of another kind.
namespace StateGuard
{
bool admits (const void* data, int sizeInBytes);
}
