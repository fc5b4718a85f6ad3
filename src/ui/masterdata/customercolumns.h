#pragma once

#include "widgets/gridcolumns.h"

#include <QList>
#include <QStringList>

// The columns of the holder list and the holder picker: "序号" and then the given fields of the
// holder query in that order; the fields in `hidden` start hidden.
QList<GridColumn> customerColumns(const QStringList &fields, const QStringList &hidden = {});
