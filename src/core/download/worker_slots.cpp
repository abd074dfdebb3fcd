/*
 * Sizes the worker slot table against the task list and hands out free slots for new workers. It
 * also reads and writes the slot index that a row keeps in its sub-item 6.
 */
#include "core/download/worker_slots.h"

#include "core/download/task_list.h"

namespace sorvane {

int WorkerSlots::AllocWorkerSlot(int rowCount)
{
    if (rowCount < 2) {
        m_slots.resize(1);
        HighestSlot = 0;
        return 0;
    }
    if (size() < HighestSlot + 1)
        m_slots.resize(size_t(HighestSlot + 1));
    // This returns the lowest slot up to HighestSlot that is not InUse. When all are taken, the
    // table grows by one. For example, with HighestSlot 2 and slots 0 to 2 in use, it becomes four
    // slots and returns 3.
    for (int i = 0; i <= HighestSlot; ++i) {
        if (!m_slots[size_t(i)].InUse)
            return i;
    }
    m_slots.resize(size_t(HighestSlot + 2));
    ++HighestSlot;
    return HighestSlot;
}

void WorkerSlots::resize(int count)
{
    m_slots.resize(size_t(qMax(count, 1)));
}

int ReadSlotIndex(const TaskList &list, int position)
{
    bool ok = false;
    const int index = list.subItem(position, kSubSlot).trimmed().toInt(&ok);
    return ok ? index : -1;
}

void WriteSlotIndex(int index, TaskList &list, int position)
{
    list.setSubItem(position, kSubSlot, QString::number(index));
}

} // namespace sorvane
