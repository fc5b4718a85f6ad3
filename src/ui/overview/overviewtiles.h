#pragma once

#include <QStyledItemDelegate>

struct CardOverviewRow;

// Draws a used share of a credit limit as a bar with its percentage: green, orange from 70 %,
// red from 100 % (over the limit).
void PaintUsedShareBar(QPainter *painter, const QRect &area, int percent, const QFont &font);

// The "已用" column of the dense table: the share as a bar.
class UsedShareDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// One card as a tile: name and state, holder and bank, available credit with the used bar, the
// statement owed with its due date, the next statement date, swipes and points. The tile's size
// follows the font, so a large font still shows every line whole.
class CardTileDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QSize tileSize(const QFont &font);
};
