#pragma once

#include "widgets/listwindow.h"

// "帐单详细": the transactions one statement counts, with their sums, and an export.
class StatementDetailDialog final : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementDetailDialog)

public:
    StatementDetailDialog(AppContext &app, qint64 billId, QWidget *parent = nullptr);
};
