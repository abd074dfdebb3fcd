/*
 * Holds the download task rows as a Qt table model. Column 0 shows each row's caption, and column
 * c shows sub[c-1]. Each appended row gets the next id from m_nextId, so positionOf can find it
 * again after rows above it are removed. Cells pass through shared(), which reuses one copy of a
 * few common short texts. The setters emit dataChanged only when a value actually changed.
 * Selection lives in a QItemSelectionModel owned by the model, with positions taken as row
 * numbers.
 */
#include "core/download/task_list.h"

#include <array>

namespace sorvane {

namespace {

// Most cells of a long list hold one of a few short texts (state codes, counters, status
// texts). Every row keeping its own copy of "0" costs a block each; a shared one costs
// nothing, since the text is shared until written.
QString shared(const QString &text)
{
    // Built once on first use: the numbers "0" to "10", the status texts, and the two percent
    // texts.
    static const QList<QString> kCommon = [] {
        QList<QString> texts;
        for (int i = 0; i <= 10; ++i)
            texts.append(QString::number(i));
        texts << status::kResolving << status::kConnecting << status::kTransferring << status::kDone
              << status::kCannotCreate << status::kError << status::kUserStopped << status::kGivenUpText
              << QStringLiteral("0 %") << QStringLiteral("100 %");
        return texts;
    }();
    // Empty texts and texts longer than 8 characters are returned without scanning the list, which
    // keeps long cells such as addresses and paths cheap.
    if (text.isEmpty() || text.size() > 8)
        return text;
    // Returning the list's copy lets the cell share its data. For example, a "0" read from a file
    // ends up pointing at the single kCommon "0".
    for (const QString &common : kCommon) {
        if (common == text)
            return common;
    }
    return text;
}

} // namespace

// Given-up and failed tasks share one icon. Any other code, including an empty one, shows as
// ready.
int StateIconFor(const QString &stateCode)
{
    if (stateCode == state::kStopped)
        return kIconPaused;
    if (stateCode == state::kRunning)
        return kIconRunning;
    if (stateCode == state::kFinished)
        return kIconFinished;
    if (stateCode == state::kGivenUp || stateCode == state::kFailed)
        return kIconFailed;
    return kIconReady;
}

TaskListModel::TaskListModel(QObject *parent) : QAbstractTableModel(parent), m_selection(this) {}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TaskListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Display and tooltip roles return the same text. For example, column 5 returns sub[4].
QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const TaskRow &row = *m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == ColName)
            return row.caption;
        return row.sub[size_t(index.column() - 1)];
    }
    if (role == StateIconRole && index.column() == ColName)
        return row.stateIcon;
    return {};
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QString kCaptions[] = {QStringLiteral("文件名"),  QStringLiteral("大小"),
                                        QStringLiteral("完整数"),  QStringLiteral("百分比"),
                                        QStringLiteral("状态"),    QStringLiteral("下载地址"),
                                        QStringLiteral("保存文件")};
    // A section outside the seven captions yields an empty QVariant.
    return section >= 0 && section < ColumnCount ? kCaptions[section] : QVariant();
}

// Linear search by id. It returns -1 once the row has been removed, and DownFile::applyUpdate
// relies on that to drop updates for deleted rows.
int TaskListModel::positionOf(TaskId id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->id == id)
            return int(i);
    }
    return -1;
}

// Ids are never reused within one model, because m_nextId only grows.
TaskId TaskListModel::append(TaskRow row)
{
    row.id = m_nextId++;
    for (QString &cell : row.sub)
        cell = shared(cell);
    const int position = int(m_rows.size());
    beginInsertRows({}, position, position);
    m_rows.push_back(std::make_unique<TaskRow>(std::move(row)));
    endInsertRows();
    return m_rows.back()->id;
}

void TaskListModel::appendRows(std::vector<TaskRow> rows)
{
    // Returning here avoids announcing the invalid range first..first-1.
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    // A loaded list hands in the cells of a column shared with the row above where they
    // are the same: those need no second look.
    std::array<QString, kSubCount> lastIn, lastOut;
    // lastIn and lastOut hold, per column, the previous row's incoming cell and its shared result.
    // When 10,000 rows all share one "0" in a column, only the first is looked up in kCommon.
    for (TaskRow &row : rows) {
        row.id = m_nextId++;
        for (size_t i = 0; i < row.sub.size(); ++i) {
            QString &cell = row.sub[i];
            if (cell.isSharedWith(lastIn[i])) {
                cell = lastOut[i];
                continue;
            }
            lastIn[i] = cell;
            cell = shared(cell);
            lastOut[i] = cell;
        }
        m_rows.push_back(std::make_unique<TaskRow>(std::move(row)));
    }
    endInsertRows();
}

// Positions out of range are ignored.
void TaskListModel::removeAt(int position)
{
    if (position < 0 || position >= int(m_rows.size()))
        return;
    beginRemoveRows({}, position, position);
    m_rows.erase(m_rows.begin() + position);
    endRemoveRows();
}

void TaskListModel::clear()
{
    // The model is reset rather than removing rows one by one. m_nextId is left alone, so later
    // ids still do not collide with old ones.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TaskListModel::rowChanged(int position)
{
    // The whole row is marked changed, from column 0 through the last column.
    Q_EMIT dataChanged(index(position, 0), index(position, ColumnCount - 1));
}

// position must be a valid row, since there is no range check here. The change is always
// signalled, even when the caption is the same.
void TaskListModel::setCaption(int position, const QString &caption)
{
    m_rows[size_t(position)]->caption = caption;
    rowChanged(position);
}

void TaskListModel::setSubItem(int position, int index, const QString &text)
{
    QString &cell = m_rows[size_t(position)]->sub[size_t(index)];
    if (cell == text)
        return;
    cell = shared(text);
    rowChanged(position);
}

// Applies the whole batch, then emits a single dataChanged, and only if at least one cell
// differed.
void TaskListModel::setSubItems(int position, const QList<std::pair<int, QString>> &changes)
{
    bool changed = false;
    for (const auto &[index, text] : changes) {
        QString &cell = m_rows[size_t(position)]->sub[size_t(index)];
        if (cell != text) {
            cell = shared(text);
            changed = true;
        }
    }
    if (changed)
        rowChanged(position);
}

void TaskListModel::setStateIcon(int position, int icon)
{
    int &current = m_rows[size_t(position)]->stateIcon;
    if (current == icon)
        return;
    current = icon;
    rowChanged(position);
}

bool TaskListModel::isSelected(int position) const
{
    return m_selection.isRowSelected(position, {});
}

// The Rows flag extends the column-0 index to the whole row.
void TaskListModel::setSelected(int position, bool selected)
{
    m_selection.select(index(position, 0),
                       (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
}

// Scans from the top and returns -1 when nothing is selected.
int TaskListModel::firstSelected() const
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_selection.isRowSelected(i, {}))
            return i;
    }
    return -1;
}

} // namespace sorvane
