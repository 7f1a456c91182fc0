/*
 * Keeps the table of cells: AddCell checks and inserts in one transaction, while Cells and
 * CellNamed select the same columns and build their results through CellOf.
 */
#include "archive/CellStore.h"

#include <chrono>

#include "archive/ArchiveRows.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

ArchivedCell CellOf(const QSqlQuery& q) {
    return {q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
            q.value(2).toDouble(), q.value(3).toString().toStdString(),
            q.value(4).toString().toStdString()};
}

// Ends after the table name so that callers can append WHERE or ORDER BY. CellOf reads by
// position, rated_ah at 2, so the order here and there must agree.
const char* const kCellColumns = "SELECT cell_id, chemistry, rated_ah, note, added_utc FROM cells";

}  // namespace

void AddCell(ArchiveConnection& archive, const ArchivedCell& cell) {
    archive.Transaction([&] {
        // Looking first gives an error that names the cell; the primary key still refuses a
        // duplicate.
        if (CellNamed(archive, cell.id)) {
            throw CtlFailure(ExitStatus::Usage, "cells add: " + cell.id + " is there already");
        }
        // The time of adding is taken here; the caller's addedUtc is not used.
        archive.Exec("INSERT INTO cells (cell_id, chemistry, rated_ah, note, added_utc)"
                     " VALUES (?, ?, ?, ?, ?)",
                     {Text(cell.id), Text(cell.chemistry), cell.ratedAmpHours, Text(cell.note),
                      UtcText(std::chrono::system_clock::now())});
    });
}

std::vector<ArchivedCell> Cells(ArchiveConnection& archive) {
    QSqlQuery q = archive.Exec(QString(kCellColumns) + " ORDER BY cell_id");
    std::vector<ArchivedCell> cells;
    while (q.next()) cells.push_back(CellOf(q));
    return cells;
}

std::optional<ArchivedCell> CellNamed(ArchiveConnection& archive, const std::string& id) {
    QSqlQuery q = archive.Exec(QString(kCellColumns) + " WHERE cell_id = ?", {Text(id)});
    if (!q.next()) return std::nullopt;
    return CellOf(q);
}

}  // namespace pelmora::ctl
