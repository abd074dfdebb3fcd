#pragma once

#include "core/download/task_row.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QList>

#include <memory>
#include <vector>

namespace sorvane {

// What the download logic needs of the task list: rows by position, their texts and
// state icon, appending and deleting, and the selection. The window shows the same
// rows through this model, so the logic and the task list file see exactly what the
// list shows.
class TaskList
{
public:
    virtual ~TaskList() = default;
    virtual int count() const = 0;
    virtual const TaskRow &rowAt(int position) const = 0;
    virtual int positionOf(TaskId id) const = 0; // -1 when the row is gone
    virtual TaskId append(TaskRow row) = 0;
    // Many rows at the end at once, as a load brings them: one change for a view.
    virtual void appendRows(std::vector<TaskRow> rows)
    {
        for (TaskRow &row : rows)
            append(std::move(row));
    }
    virtual void removeAt(int position) = 0;
    virtual void setCaption(int position, const QString &caption) = 0;
    virtual void setSubItem(int position, int index, const QString &text) = 0;
    // Several sub-items of one row at once: one change of the row for the view.
    virtual void setSubItems(int position, const QList<std::pair<int, QString>> &changes) = 0;
    virtual void setStateIcon(int position, int icon) = 0;
    virtual bool isSelected(int position) const = 0;
    virtual void setSelected(int position, bool selected) = 0;
    virtual int firstSelected() const = 0; // -1 when none

    QString subItem(int position, int index) const { return rowAt(position).sub[size_t(index)]; }
};

// The task list as a table: the caption and sub-items 0 to 5 are its columns; sub-items
// 6 to 10 are kept but never shown. The state icon is given under StateIconRole, for the
// window to draw. Changes of one row emit one dataChanged for that row.
class TaskListModel : public QAbstractTableModel, public TaskList
{
    Q_OBJECT
public:
    enum Column { ColName, ColSize, ColDone, ColPercent, ColStatus, ColAddress, ColSaveFile, ColumnCount };
    static constexpr int StateIconRole = Qt::UserRole + 1;

    explicit TaskListModel(QObject *parent = nullptr);

    QItemSelectionModel *selectionModel() { return &m_selection; }

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // TaskList
    int count() const override { return int(m_rows.size()); }
    const TaskRow &rowAt(int position) const override { return *m_rows[size_t(position)]; }
    int positionOf(TaskId id) const override;
    TaskId append(TaskRow row) override;
    void appendRows(std::vector<TaskRow> rows) override;
    void removeAt(int position) override;
    void setCaption(int position, const QString &caption) override;
    void setSubItem(int position, int index, const QString &text) override;
    void setSubItems(int position, const QList<std::pair<int, QString>> &changes) override;
    void setStateIcon(int position, int icon) override;
    bool isSelected(int position) const override;
    void setSelected(int position, bool selected) override;
    int firstSelected() const override;

    void clear();

private:
    void rowChanged(int position);

    // By pointer: removing a row from a long list then moves pointers, not whole rows.
    std::vector<std::unique_ptr<TaskRow>> m_rows;
    TaskId m_nextId = 1;
    QItemSelectionModel m_selection;
};

} // namespace sorvane
