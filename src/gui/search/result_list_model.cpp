/*
 * A flat table model over ResultRow values: appendRows only adds rows at the end, clear drops them
 * all, and setIcon is the only change in place. Each column gives the same text for display and
 * tooltip, and only the song column has an icon, drawn from the row's Icon value through
 * StateIcon.
 */
#include "gui/search/result_list_model.h"

#include "gui/widgets/artwork.h"

namespace sorvane {

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, so views see a flat list and not a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ResultRow &row = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case ColSong:
            return row.SongName;
        case ColSinger:
            return row.Singer;
        case ColAlbum:
            return row.Album;
        case ColType:
            return row.SongType;
        case ColUrl:
            return row.Url;
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == ColSong)
        return StateIcon(row.Icon);
    return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // kCaptions is indexed by section, so its order must follow the column constants up to
    // ColumnCount.
    static const QString kCaptions[] = {QStringLiteral("歌曲名称"), QStringLiteral("歌手"),
                                        QStringLiteral("所属专辑"), QStringLiteral("类型"),
                                        QStringLiteral("Url")};
    return section >= 0 && section < ColumnCount ? kCaptions[section] : QVariant();
}

void ResultListModel::appendRows(const QList<ResultRow> &rows)
{
    // An empty append is skipped because it would announce rows first to first-1.
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    // With 10 rows present and 3 appended, rows 10 to 12 are announced.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
}

void ResultListModel::setIcon(int row, int icon)
{
    // An out-of-range row or an unchanged icon emits nothing.
    if (row < 0 || row >= m_rows.size() || m_rows[row].Icon == icon)
        return;
    m_rows[row].Icon = icon;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ResultListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

} // namespace sorvane
