/*
 * Records which MIDI note each voice slot holds, with 0 marking an empty slot. addNote fills the
 * lowest free slot, or, when every slot is held, overwrites the slot with the greatest age. Each
 * arrival then adds one to the age of every other held note. removeNote empties a slot and resets
 * its age, so free slots always read 0 in both vectors.
 */
#include "PolyMidiBuffer.h"

#include <algorithm>
#include <limits>

// A negative slot count becomes 0, which leaves capacity at 0 and turns addNote into a no-op.
PolyMidiBuffer::PolyMidiBuffer (int numSlots)
    : noteSlots ((size_t) std::max (numSlots, 0), 0),
      slotAges ((size_t) std::max (numSlots, 0), 0),
      capacity (std::max (numSlots, 0))
{
}

void PolyMidiBuffer::addNote (int note)
{
    if (capacity < 1 || note == 0)
        return;

    // A note that is already held is ignored, so it neither takes a second slot nor ages the other
    // notes.
    if (std::find (noteSlots.begin(), noteSlots.end(), note) != noteSlots.end())
        return;

    if (numNotes != capacity)
    {
        // numNotes below capacity guarantees a zero slot exists. For example, slots {60, 64, 0}
        // with ages {1, 0, 0} take 67 into slot 2, and the ages become {2, 1, 0}.
        const auto freeSlot = std::find (noteSlots.begin(), noteSlots.end(), 0);
        *freeSlot = note;
        ++numNotes;
        ageHeldNotesExcept ((int) (freeSlot - noteSlots.begin()));
        return;
    }

    // Full: steal the voice of the oldest held note. Ages of held notes are all different.
    const auto oldest = std::max_element (slotAges.begin(), slotAges.end());
    const auto slot = (int) (oldest - slotAges.begin());
    noteSlots[(size_t) slot] = note;
    slotAges[(size_t) slot] = 0;
    ageHeldNotesExcept (slot);
}

void PolyMidiBuffer::removeNote (int note)
{
    if (note == 0)
        return;

    const auto held = std::find (noteSlots.begin(), noteSlots.end(), note);

    if (held == noteSlots.end())
        return;

    *held = 0;
    slotAges[(size_t) (held - noteSlots.begin())] = 0;
    --numNotes;
}

int PolyMidiBuffer::operator[] (int slot) const
{
    return noteSlots[(size_t) slot];
}

void PolyMidiBuffer::ageHeldNotesExcept (int slot)
{
    for (int i = 0; i < capacity; ++i)
        if (i != slot && noteSlots[(size_t) i] != 0 && slotAges[(size_t) i] < std::numeric_limits<int>::max())
            ++slotAges[(size_t) i];
}
