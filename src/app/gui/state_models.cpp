/*
 * Feeds Qt item views from the live member table and sorted lists, reading each cell only when a
 * view asks for it. Sync reports a new row count and Shown reports changed cells, limited to the
 * rows already reported, so after growth Sync has to come first. Until then shown_ and the
 * container's size can differ, which is why data() checks the container itself.
 */
#include "app/gui/state_models.h"

namespace infobot::gui {
namespace {

int CountOf(std::size_t n) { return static_cast<int>(n); }

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MemberTableModel::MemberTableModel(const MemberTable& table, QObject* parent)
    : RowsAtEndModel(CountOf(table.size()), parent), table_(table) {}

int MemberTableModel::rowCount(const QModelIndex& parent) const {
    // Qt expects this count to change only between the begin and end calls in SyncRows, so it is
    // the reported count, not table_.size().
    return parent.isValid() ? 0 : shown_;
}

int MemberTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : CountOf(kColumnCount);
}

QVariant MemberTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    // A repaint can come while a chat line is changing the table, before the next Sync.
    if (row >= table_.size() || column >= kColumnCount) return {};
    return ToQString(table_[row].cells[column]);
}

QVariant MemberTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || section >= CountOf(kColumnCount)) return {};
    const std::string_view caption = kColumnCaptions[static_cast<std::size_t>(section)];
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

void MemberTableModel::Sync() { SyncRows(CountOf(table_.size())); }

void MemberTableModel::Shown(int first, int last) {
    // With 10 rows reported, 5 to 20 becomes 5 to 9, while 12 to 20 leaves nothing to tell. Rows
    // past the reported ones would give invalid indexes.
    if (!NarrowToShown(first, last)) return;
    emit dataChanged(index(first, 0), index(last, CountOf(kColumnCount) - 1));
}

SortedListModel::SortedListModel(const SortedList& list, QObject* parent)
    : RowsAtEndModel(CountOf(list.size()), parent), list_(list) {}

int SortedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

QVariant SortedListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= list_.size()) return {};
    return ToQString(list_[row]);
}

void SortedListModel::Sync() { SyncRows(CountOf(list_.size())); }

void SortedListModel::Shown(int first, int last) {
    if (!NarrowToShown(first, last)) return;
    emit dataChanged(index(first), index(last));
}

}  // namespace infobot::gui
