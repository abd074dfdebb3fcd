#pragma once

#include "core/download/task_list.h"

namespace sorvane {

// The task list as the window shows it: the rows' state icons drawn from the image list.
class TaskListViewModel : public TaskListModel
{
    Q_OBJECT
public:
    using TaskListModel::TaskListModel;
    QVariant data(const QModelIndex &index, int role) const override;
};

} // namespace sorvane
