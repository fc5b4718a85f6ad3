#pragma once

#include "plans/pointsexchanges.h"
#include "widgets/listwindow.h"

// "积分兑换": the exchanges of reward points, newest first, with add, change and delete.
class ExchangeListWindow final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExchangeListWindow)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_IntegralChange");

    explicit ExchangeListWindow(AppContext &app, QWidget *parent = nullptr);

private:
    void onAdd();
    void onEdit();
    void onDelete();
    void editExchange(const ExchangeRecord &exchange);
    qint64 currentChangeId() const;

    PointsExchanges m_exchanges;
};
