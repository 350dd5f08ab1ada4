#pragma once

// Thin item models over BotState for the bot's window: they read the state live and are
// told what changed with Sync() and Shown(), so a refresh costs the same for ten rows or ten
// thousand.

#include <QAbstractListModel>
#include <QAbstractTableModel>

#include "bot/member_table.h"
#include "bot/sorted_list.h"

namespace infobot::gui {

// A model over a container whose rows are added and removed at its end: keeps the views'
// row count in step and narrows change notices to the rows they know of.
template <typename Base>
class RowsAtEndModel : public Base {
public:
    explicit RowsAtEndModel(int rows, QObject* parent) : Base(parent), shown_(rows) {}

protected:
    // Tells the views that the container now holds rows rows.
    void SyncRows(int rows) {
        if (rows < shown_) {
            this->beginRemoveRows({}, rows, shown_ - 1);
            shown_ = rows;
            this->endRemoveRows();
        } else if (rows > shown_) {
            this->beginInsertRows({}, shown_, rows - 1);
            shown_ = rows;
            this->endInsertRows();
        }
    }
    // Narrows first..last to the rows the views know of; false when none is left.
    bool NarrowToShown(int& first, int& last) const {
        first = first < 0 ? 0 : first;
        last = last < shown_ - 1 ? last : shown_ - 1;
        return first <= last;
    }

    int shown_;  // rows the views know of
};

// The member table `lst`: one row per member, the 14 captioned columns.
class MemberTableModel final : public RowsAtEndModel<QAbstractTableModel> {
public:
    explicit MemberTableModel(const MemberTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Tells the views that rows were added or removed at the end.
    void Sync();
    // Tells the views that the cells of rows first to last may differ. Only the rows on
    // screen need it (others are read afresh when shown): a view's cost grows with the range.
    void Shown(int first, int last);

private:
    const MemberTable& table_;
};

// A sorted list box (`List1`, `List2`): one entry per row.
class SortedListModel final : public RowsAtEndModel<QAbstractListModel> {
public:
    explicit SortedListModel(const SortedList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Tells the views that entries were added or removed at the end.
    void Sync();
    // Tells the views that the texts of entries first to last may differ.
    void Shown(int first, int last);

private:
    const SortedList& list_;
};

}  // namespace infobot::gui
