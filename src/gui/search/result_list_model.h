#pragma once

#include "core/search/result_page.h"

#include <QAbstractTableModel>
#include <QList>

namespace sorvane {

// The rows of the result list list_find: song name, singer, album, type and address,
// with the state icon drawn beside the name. Rows arrive a page at a time, in batches,
// and leave only all together when a new page is opened.
class ResultListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColSong, ColSinger, ColAlbum, ColType, ColUrl, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const ResultRow &rowAt(int row) const { return m_rows[row]; }
    const QList<ResultRow> &rows() const { return m_rows; }
    void appendRows(const QList<ResultRow> &rows);
    void setIcon(int row, int icon);
    void clear();

private:
    QList<ResultRow> m_rows;
};

} // namespace sorvane
