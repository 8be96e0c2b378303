#pragma once

#include <vector>

// The held MIDI notes, one per slot; 0 marks an empty slot, so note 0 is never held.
// Sized once at construction; no operation allocates afterwards.
class PolyMidiBuffer
{
public:
    explicit PolyMidiBuffer (int numSlots);

    // Takes the lowest free slot; when every slot is held the new note replaces the one
    // held longest.
    void addNote (int note);
    void removeNote (int note);
    int operator[] (int slot) const;

    std::vector<int> noteSlots;
    // How many notes arrived after the one in the slot; 0 for an empty slot.
    std::vector<int> slotAges;
    int numNotes = 0;
    int capacity = 0;

private:
    void ageHeldNotesExcept (int slot);
};
