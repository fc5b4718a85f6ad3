#pragma once

#include <QString>

// A condition "column contains the bound text", ignoring ASCII case as the search boxes always
// have. It compares plain text, so quotes, "%" and "_" typed by the user match themselves, and an
// empty column counts as an empty text (an empty search text matches every row).
inline QString containsCondition(const QString &column)
{
    return QStringLiteral("instr(lower(IFNULL(") + column + QStringLiteral(", '')), lower(?)) > 0");
}
