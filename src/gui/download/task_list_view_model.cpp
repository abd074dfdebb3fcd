/*
 * Only the name column's decoration changes: the base model's state number becomes an icon;
 * everything else passes through.
 */
#include "gui/download/task_list_view_model.h"

#include "gui/widgets/artwork.h"

namespace sorvane {

QVariant TaskListViewModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && index.column() == ColName)
        return StateIcon(TaskListModel::data(index, StateIconRole).toInt());
    return TaskListModel::data(index, role);
}

} // namespace sorvane
