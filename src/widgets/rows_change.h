#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <functional>

// How the rows of a list change when it shows other songs: the rows kept at its start and at
// its end (the same ids in the same order), and how many rows between them go and come.
struct RowsChange {
  qsizetype front = 0;
  qsizetype back = 0;
  qsizetype removed = 0;
  qsizetype inserted = 0;

  // The change from `was` rows to `now` rows, whose ids `before(row)` and `after(row)` give.
  // It reads only what the two give, so it may run on any thread.
  template <typename Before, typename After>
  static RowsChange between(qsizetype was, qsizetype now, const Before &before, const After &after) {
    RowsChange change;
    const qsizetype most = std::min(was, now);
    while (change.front < most && before(change.front) == after(change.front)) ++change.front;
    while (change.back < most - change.front && before(was - 1 - change.back) == after(now - 1 - change.back))
      ++change.back;
    change.removed = was - change.front - change.back;
    change.inserted = now - change.front - change.back;
    return change;
  }
  // The rows between the kept ones that stay and show other songs.
  qsizetype rewritten() const { return std::min(removed, inserted); }
};

// A list model that shows a change of its rows as what it is: the kept rows stay with their
// views (a row being pressed or a row's open menu is not taken away), the rows between them
// show other songs, and the rest go or come after those. A change that would make more than
// kMaxRewrittenRows rows show other songs is shown as a new list.
class ChangingRowsModel : public QAbstractListModel {
 public:
  static constexpr qsizetype kMaxRewrittenRows = 64;

  using QAbstractListModel::QAbstractListModel;

 protected:
  // Shows `change`, `hold` putting the new rows in place; `asNewList` asks for a new list
  // anyway. The kept rows are told that `keptRoles` changed (none: the kept rows show what
  // they showed).
  void showChange(const RowsChange &change, bool asNewList, const QList<int> &keptRoles,
                  const std::function<void()> &hold);
};
