/*
 * Tests a fixed-size table that gives each held note a slot, where 0 marks an empty slot. slotsOf
 * and isConsistent read the table back through its index operator, capacity, numNotes and
 * slotAges. runScript drives addNote and removeNote step by step and checks the full slot and age
 * vectors after each step. Scripted tests pin slot choice, ages and the displacement of the oldest
 * note when the table is full. A random test compares the held notes with a deque model that drops
 * the oldest note, and checks that no held note changes slot.
 */
#include "PolyMidiBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace
{
// Reads capacity slots through operator[] into a vector, so that a whole table can be compared
// with one EXPECT_EQ.
std::vector<int> slotsOf (const PolyMidiBuffer& table)
{
    std::vector<int> slots;

    for (int i = 0; i < table.capacity; ++i)
        slots.push_back (table[i]);

    return slots;
}

::testing::AssertionResult isConsistent (const PolyMidiBuffer& table)
{
    const auto slots = slotsOf (table);
    // A slot counts as held when it is nonzero, and numNotes must equal that count.
    const auto held = (int) std::count_if (slots.begin(), slots.end(), [] (int n) { return n != 0; });

    if (held != table.numNotes)
        return ::testing::AssertionFailure() << "numNotes " << table.numNotes << " but " << held << " slots held";

    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (slots[i] != 0 && std::count (slots.begin(), slots.end(), slots[i]) != 1)
            return ::testing::AssertionFailure() << "note " << slots[i] << " held twice";

        // A freed slot must have its age reset to 0, as the scripts expect: removing 64 puts slot
        // 1's age back to 0.
        if (slots[i] == 0 && table.slotAges[i] != 0)
            return ::testing::AssertionFailure() << "empty slot " << i << " has age " << table.slotAges[i];
    }

    return ::testing::AssertionSuccess();
}

enum class Op { add, remove };

struct Step
{
    Op op;
    int note;
    std::vector<int> slots;
    std::vector<int> ages;
};

// Steps run in order on the same table, so each expectation depends on every earlier step. EXPECT
// lets later steps still run after a mismatch, and SCOPED_TRACE names the failing step.
void runScript (PolyMidiBuffer& table, const std::vector<Step>& script)
{
    for (size_t i = 0; i < script.size(); ++i)
    {
        const auto& step = script[i];
        SCOPED_TRACE ("step " + std::to_string (i) + (step.op == Op::add ? ": add " : ": remove ") + std::to_string (step.note));

        if (step.op == Op::add)
            table.addNote (step.note);
        else
            table.removeNote (step.note);

        EXPECT_EQ (slotsOf (table), step.slots);
        EXPECT_EQ (table.slotAges, step.ages);
        EXPECT_TRUE (isConsistent (table));
    }
}
} // namespace

TEST (PolyMidiBuffer, NewTableIsEmpty)
{
    const PolyMidiBuffer table (6);

    EXPECT_EQ (table.capacity, 6);
    EXPECT_EQ (table.numNotes, 0);
    EXPECT_EQ (slotsOf (table), std::vector<int> (6, 0));
    EXPECT_EQ (table.slotAges, std::vector<int> (6, 0));
}

TEST (PolyMidiBuffer, NotesTakeTheLowestFreeSlot)
{
    // Adding 64 a second time changes nothing. Once 64 is removed, 72 takes slot 1, the lowest
    // free one, and the ages of 60 and 67 rise to 3 and 1. Removing the absent 61, and adding or
    // removing 0, leave the table as it is.
    PolyMidiBuffer table (6);
    // Ages count the notes that arrived after the one in the slot.
    runScript (table, {
        { Op::add, 60, { 60, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
        { Op::add, 64, { 60, 64, 0, 0, 0, 0 }, { 1, 0, 0, 0, 0, 0 } },
        { Op::add, 67, { 60, 64, 67, 0, 0, 0 }, { 2, 1, 0, 0, 0, 0 } },
        { Op::add, 64, { 60, 64, 67, 0, 0, 0 }, { 2, 1, 0, 0, 0, 0 } },
        { Op::remove, 64, { 60, 0, 67, 0, 0, 0 }, { 2, 0, 0, 0, 0, 0 } },
        { Op::add, 72, { 60, 72, 67, 0, 0, 0 }, { 3, 0, 1, 0, 0, 0 } },
        { Op::remove, 61, { 60, 72, 67, 0, 0, 0 }, { 3, 0, 1, 0, 0, 0 } },
        { Op::add, 0, { 60, 72, 67, 0, 0, 0 }, { 3, 0, 1, 0, 0, 0 } },
        { Op::remove, 0, { 60, 72, 67, 0, 0, 0 }, { 3, 0, 1, 0, 0, 0 } },
        { Op::remove, 60, { 0, 72, 67, 0, 0, 0 }, { 0, 0, 1, 0, 0, 0 } },
        { Op::remove, 67, { 0, 72, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
        { Op::remove, 72, { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
        { Op::remove, 72, { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
    });
}

TEST (PolyMidiBuffer, FullTableGivesTheOldestNotesSlotToTheNewNote)
{
    PolyMidiBuffer table (6);

    for (int note = 60; note < 66; ++note)
        table.addNote (note);

    ASSERT_EQ (table.slotAges, (std::vector<int> { 5, 4, 3, 2, 1, 0 }));

    // Adding 70 to the full table replaces 60, whose age of 5 is the largest, and every other age
    // rises by one. After 63 is removed, 72 takes the freed slot 3 without displacing anything, so
    // 62's age reaches 6. The next note then displaces 62.
    runScript (table, {
        { Op::add, 70, { 70, 61, 62, 63, 64, 65 }, { 0, 5, 4, 3, 2, 1 } },
        { Op::add, 71, { 70, 71, 62, 63, 64, 65 }, { 1, 0, 5, 4, 3, 2 } },
        { Op::add, 71, { 70, 71, 62, 63, 64, 65 }, { 1, 0, 5, 4, 3, 2 } },
        { Op::add, 0, { 70, 71, 62, 63, 64, 65 }, { 1, 0, 5, 4, 3, 2 } },
        { Op::remove, 63, { 70, 71, 62, 0, 64, 65 }, { 1, 0, 5, 0, 3, 2 } },
        { Op::add, 72, { 70, 71, 62, 72, 64, 65 }, { 2, 1, 6, 0, 4, 3 } },
        { Op::add, 73, { 70, 71, 73, 72, 64, 65 }, { 3, 2, 0, 1, 5, 4 } },
        { Op::add, 74, { 70, 71, 73, 72, 74, 65 }, { 4, 3, 1, 2, 0, 5 } },
        { Op::add, 75, { 70, 71, 73, 72, 74, 75 }, { 5, 4, 2, 3, 1, 0 } },
    });

    EXPECT_EQ (table.numNotes, 6);
}

TEST (PolyMidiBuffer, TablesOfOtherSizes)
{
    // With capacity 0, adds and removes do nothing and the table has no slots.
    PolyMidiBuffer none (0);
    none.addNote (60);
    none.removeNote (60);
    EXPECT_EQ (none.numNotes, 0);
    EXPECT_TRUE (none.noteSlots.empty());

    PolyMidiBuffer one (1);
    // With one slot, each new note displaces the held one, so removing the displaced 60 leaves 62
    // in place.
    runScript (one, {
        { Op::add, 60, { 60 }, { 0 } },
        { Op::add, 62, { 62 }, { 0 } },
        { Op::remove, 60, { 62 }, { 0 } },
        { Op::remove, 62, { 0 }, { 0 } },
    });
}

// Against a model that keeps notes in arrival order and drops the oldest when full: the same
// notes are held, and a held note never changes slot until it is released or displaced.
TEST (PolyMidiBuffer, LongRandomPlayingMatchesAnOldestFirstModel)
{
    PolyMidiBuffer table (6);
    // The deque holds notes in arrival order and does not re-add a note that is already held, so a
    // repeated press keeps the note's age, as in the table.
    std::deque<int> model;
    std::map<int, int> slotOfNote;
    std::mt19937 random (1234);
    // There are 21 possible notes for six slots, and 60% of events are presses, so the table is
    // often full.
    std::uniform_int_distribution<int> noteDistribution (0, 20);
    std::bernoulli_distribution pressDistribution (0.6);

    for (int event = 0; event < 5000; ++event)
    {
        const int note = noteDistribution (random) + 50;

        if (pressDistribution (random))
        {
            table.addNote (note);

            if (std::find (model.begin(), model.end(), note) == model.end())
            {
                if (model.size() == 6)
                    model.pop_front();

                model.push_back (note);
            }
        }
        else
        {
            table.removeNote (note);
            model.erase (std::remove (model.begin(), model.end(), note), model.end());
        }

        ASSERT_TRUE (isConsistent (table)) << "event " << event;

        auto held = slotsOf (table);
        held.erase (std::remove (held.begin(), held.end(), 0), held.end());
        std::sort (held.begin(), held.end());
        std::vector<int> expected (model.begin(), model.end());
        std::sort (expected.begin(), expected.end());
        ASSERT_EQ (held, expected) << "event " << event;

        const auto slots = slotsOf (table);

        // Notes that are no longer held are forgotten, so a note that is pressed again may take a
        // new slot.
        for (auto it = slotOfNote.begin(); it != slotOfNote.end();)
            it = std::find (slots.begin(), slots.end(), it->first) != slots.end() ? std::next (it) : slotOfNote.erase (it);

        for (int slot = 0; slot < 6; ++slot)
            if (table[slot] != 0)
            {
                // emplace keeps the existing entry for a known note, so known->second is the slot
                // where the note was first seen.
                const auto [known, inserted] = slotOfNote.emplace (table[slot], slot);
                ASSERT_EQ (known->second, slot) << "note " << table[slot] << " moved, event " << event;
            }
    }
}
