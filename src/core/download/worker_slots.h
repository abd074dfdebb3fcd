#pragma once

#include <QPointer>

#include <vector>

namespace sorvane {

class DownFile;
class TaskList;

struct WorkerSlot
{
    QPointer<DownFile> Worker; // the worker last started in the slot
    int Running = 0;           // 1 from a worker's start to its end report or a stop
    int LastResult = 0;        // -1 while the worker runs, then its result code
    bool InUse = false;
};

// The table that ties a running task row to its worker. A row names its slot only by the
// index in its sub-item 6, which means something only while the row is running.
class WorkerSlots
{
public:
    WorkerSlots() { m_slots.resize(1); }

    // A free slot; it is taken only when a worker is recorded in it. The table is reset
    // to one slot whenever a slot is asked for while the list holds fewer than two rows.
    int AllocWorkerSlot(int rowCount);

    void resize(int count);
    int size() const { return int(m_slots.size()); }
    bool valid(int index) const { return index >= 0 && index < size(); }
    WorkerSlot &operator[](int index) { return m_slots[size_t(index)]; }
    const WorkerSlot &operator[](int index) const { return m_slots[size_t(index)]; }

    int HighestSlot = 0;

private:
    std::vector<WorkerSlot> m_slots;
};

// Sub-item 6 of a row as a slot index (-1 when it is no number) and back.
int ReadSlotIndex(const TaskList &list, int position);
void WriteSlotIndex(int index, TaskList &list, int position);

} // namespace sorvane
