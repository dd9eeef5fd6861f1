/*
 * Turns a RowsChange into model signals: one insertion or removal for the difference in length,
 * then dataChanged for rows that stayed but show something else.
 */
#include "widgets/rows_change.h"

void ChangingRowsModel::showChange(const RowsChange &change, bool asNewList, const QList<int> &keptRoles,
                                   const std::function<void()> &hold) {
  const qsizetype rewritten = change.rewritten();
  if (asNewList || rewritten > kMaxRewrittenRows) {
    beginResetModel();
    hold();
    endResetModel();
    return;
  }
  const int first = int(change.front);
  const int rewrittenEnd = first + int(rewritten);
  // With front 2, removed 3 and inserted 5, rows 2 to 4 are rewritten and rows 5 to 6 inserted.
  if (change.inserted > change.removed) {
    beginInsertRows({}, rewrittenEnd, first + int(change.inserted) - 1);
    hold();
    endInsertRows();
  } else if (change.removed > change.inserted) {
    beginRemoveRows({}, rewrittenEnd, first + int(change.removed) - 1);
    hold();
    endRemoveRows();
  } else {
    hold();
  }
  // Counted after `hold`, so the kept rows at the end are addressed by their new positions.
  const int rows = rowCount();
  if (!keptRoles.isEmpty() && change.front > 0) emit dataChanged(index(0), index(first - 1), keptRoles);
  if (rewritten > 0) emit dataChanged(index(first), index(rewrittenEnd - 1));
  if (!keptRoles.isEmpty() && change.back > 0) emit dataChanged(index(rows - int(change.back)), index(rows - 1), keptRoles);
}
