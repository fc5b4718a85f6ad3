#pragma once

#include "store/recordmap.h"

#include <QList>

// The tables whose columns the entity services declare, for the check at start that the database
// has every one of them.
QList<TableDeclaration> declaredTables();
