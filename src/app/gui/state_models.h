#pragma once

// Thin item models over BotState for the bot's window: they read the state live and are
// told what changed with Sync() and Shown(), so a refresh costs the same for ten rows or ten
// thousand.

#include <QAbstractListModel>
#include <QAbstractTableModel>

#include "bot/member_table.h"
#include "bot/sorted_list.h"

namespace infobot::gui {

// The member table `lst`: one row per member, the 14 captioned columns.
class MemberTableModel final : public QAbstractTableModel {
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
    int shown_ = 0;  // rows the views know of
};

// A sorted list box (`List1`, `List2`): one entry per row.
class SortedListModel final : public QAbstractListModel {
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
    int shown_ = 0;
};

}  // namespace infobot::gui
