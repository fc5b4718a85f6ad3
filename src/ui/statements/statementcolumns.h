#pragma once

#include "widgets/gridcolumns.h"

// An amount column of the statement screens' lists, 85 pixels wide.
inline GridColumn amountColumn(const QString &field, const QString &caption, bool visible = true,
                               FooterKind footer = FooterKind::None, const QString &format = {})
{
    return {.field = field, .caption = caption, .kind = ColumnKind::Amount, .width = 85, .visible = visible,
            .format = format, .footer = footer};
}
