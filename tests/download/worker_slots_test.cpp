#include "core/download/task_list.h"
#include "core/download/worker_slots.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

TEST(WorkerSlotsTest, AllocationCases)
{
    WorkerSlots slots;
    slots.resize(6); // as a loaded list of six lines leaves it
    // Fewer than two rows: back to one slot, slot 0.
    EXPECT_EQ(slots.AllocWorkerSlot(1), 0);
    EXPECT_EQ(slots.size(), 1);
    EXPECT_EQ(slots.HighestSlot, 0);
    // Slot 0 free: taken first.
    EXPECT_EQ(slots.AllocWorkerSlot(3), 0);
    slots[0].InUse = true;
    // All in use: one more, and the table is exactly HighestSlot + 1 long.
    EXPECT_EQ(slots.AllocWorkerSlot(3), 1);
    EXPECT_EQ(slots.size(), 2);
    slots[1].InUse = true;
    EXPECT_EQ(slots.AllocWorkerSlot(3), 2);
    slots[2].InUse = true;
    slots[1].InUse = false;
    EXPECT_EQ(slots.AllocWorkerSlot(3), 1);
    // A larger table is cut back when a new slot is needed.
    slots[1].InUse = true;
    slots.resize(9);
    EXPECT_EQ(slots.AllocWorkerSlot(3), 3);
    EXPECT_EQ(slots.size(), 4);
}

TEST(WorkerSlotsTest, SlotIndexInTheRow)
{
    TaskListModel list;
    TaskRow row;
    row.caption = QStringLiteral("a");
    row.sub[kSubSlot] = QStringLiteral(" 4 ");
    list.append(row);
    EXPECT_EQ(ReadSlotIndex(list, 0), 4);
    WriteSlotIndex(7, list, 0);
    EXPECT_EQ(list.subItem(0, kSubSlot), QStringLiteral("7"));
    list.setSubItem(0, kSubSlot, QStringLiteral("x"));
    EXPECT_EQ(ReadSlotIndex(list, 0), -1);
}

} // namespace
