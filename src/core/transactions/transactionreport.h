#pragma once

#include "reports/reportlayout.h"
#include "reports/reportstore.h"
#include "store/database.h"

#include <optional>

// The printed register, "消费明细".
namespace TransactionReport {

inline constexpr int ReportTypeId = 1;
inline constexpr int TwoTypeId = 1;

// The fields of the register's list a layout can print.
QStringList printableFields();
// The layout used when no stored layout is the default.
// The Chinese name of a printable field the register has no column for (the field's own name
// for one it does not know).
QString fieldCaption(const QString &field);
ReportLayout builtInLayout();
// The stored layout marked as default for the register, when there is one that can be read.
std::optional<ReportLayout> defaultLayout(Database &db);
// The default layout with the reason it cannot be used; both empty when no layout is the default.
ReportStore::Loaded defaultReport(Database &db);

} // namespace TransactionReport
