/*
 * Paints the overview's cards in three ways: a shared used-share bar, a delegate that draws the
 * bar in the table's 已用 column, and a tile delegate for the icon-mode list. Both delegates reach
 * the CardOverviewRow through rowOf, which unwinds any proxy chain down to the OverviewModel, so
 * they read the card's fields rather than the model's display text. A tile's size follows the
 * font: it is as wide as the widest sample lines plus padding, and as tall as TileLines text
 * lines.
 */
#include "overviewtiles.h"

#include "overviewmodel.h"
#include "store/dates.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// This matches the rows paint uses: name and state, holder, available credit, the bar, two
// statement rows, the next bill date, and swipes.
constexpr int TileLines = 8;

const CardOverviewRow *rowOf(const QModelIndex &index)
{
    const QAbstractItemModel *model = index.model();
    QModelIndex source = index;
    // Each pass maps the index one proxy level down; the loop stops at the first model that is not
    // a proxy.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model)) {
        source = proxy->mapToSource(source);
        model = proxy->sourceModel();
    }
    const auto *cards = qobject_cast<const OverviewModel *>(model);
    // A null result makes CardTileDelegate draw nothing and UsedShareDelegate draw only the cell
    // background.
    if (!cards || !source.isValid())
        return nullptr;
    return &cards->row(source.row());
}

QString shortDate(const QDate &date)
{
    return date.isValid() ? date.toString(u"MM-dd"_s) : QString();
}

// The widest lines a tile has to hold, measured in the tile's own font.
const QStringList WidestLines = {u"可用 188,888.00 / 额度 288,888.00"_s, u"帐单日 12-31（28天）  免息 56天"_s};

} // namespace

void PaintUsedShareBar(QPainter *painter, const QRect &area, int percent, const QFont &font)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres, so antialiasing keeps it sharp.
    const QRectF box = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QColor(190, 190, 190));
    painter->setBrush(QColor(244, 244, 244));
    painter->drawRoundedRect(box, 3, 3);
    // For example, 69 % is green, 85 % is orange, and 100 % or more is red.
    const QColor fill = percent >= 100 ? QColor(214, 60, 60) : percent >= 70 ? QColor(236, 150, 40) : QColor(70, 160, 90);
    // Only the fill is clamped; the label shows the real figure. At 130 % the bar is full and red
    // and reads "130%".
    const qreal share = qBound(0, percent, 100) / 100.0;
    if (share > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(box.left(), box.top(), box.width() * share, box.height()), 3, 3);
    }
    painter->setFont(font);
    painter->setPen(QColor(30, 30, 30));
    painter->drawText(area, Qt::AlignCenter, u"%1%"_s.arg(percent));
    painter->restore();
}

void UsedShareDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The cell's own display text is cleared, so the style draws only the selection and
    // alternating background under the bar.
    background.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    const CardOverviewRow *row = rowOf(index);
    if (!row)
        return;
    // For a 24 px row the margin is 4 px vertically and 8 px horizontally; it never drops below 2
    // px.
    const int margin = qMax(2, option.rect.height() / 6);
    PaintUsedShareBar(painter, option.rect.adjusted(margin * 2, margin, -margin * 2, -margin), row->usedPercent(),
                      option.font);
}

QSize CardTileDelegate::tileSize(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int padding = metrics.height() / 2;
    int width = 0;
    for (const QString &line : WidestLines)
        width = qMax(width, metrics.horizontalAdvance(line));
    // For a 16 px font height, padding is 8. The tile is then the widest sample line plus 24 wide,
    // and 16 × 8 + 16 = 144 high.
    return {width + padding * 3, metrics.height() * TileLines + padding * 2};
}

QSize CardTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return tileSize(option.font);
}

void CardTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CardOverviewRow *row = rowOf(index);
    if (!row)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(option.font);
    const int line = metrics.height();
    const int padding = line / 2;
    // Each tile is inset by half a padding on every side, which leaves a gap of one padding
    // between neighbouring tiles.
    const QRectF tile = QRectF(option.rect).adjusted(padding / 2.0, padding / 2.0, -padding / 2.0, -padding / 2.0);
    const bool selected = option.state & QStyle::State_Selected;

    QPainterPath outline;
    outline.addRoundedRect(tile, 6, 6);
    painter->fillPath(outline, selected ? QColor(226, 238, 252) : QColor(Qt::white));
    const QColor stateColour = OverviewModel::stateColor(row->state);
    painter->setPen(QPen(selected ? QColor(60, 120, 210) : QColor(200, 205, 212), selected ? 2 : 1));
    painter->drawPath(outline);
    if (stateColour.isValid()) {
        // A stripe down the left edge says the state at a glance.
        painter->save();
        painter->setClipPath(outline);
        painter->fillRect(QRectF(tile.left(), tile.top(), padding * 0.6, tile.height()), stateColour);
        painter->restore();
    }

    // The text starts 1.4 paddings in, past the 0.6-padding state stripe.
    const qreal left = tile.left() + padding * 1.4;
    const qreal width = tile.right() - padding - left;
    qreal top = tile.top() + padding * 0.6;
    // textLine draws at the current top and elides to the width; every caller advances top by one
    // line afterwards.
    const auto textLine = [&](const QString &text, const QColor &colour, Qt::Alignment align = Qt::AlignLeft) {
        painter->setPen(colour);
        painter->drawText(QRectF(left, top, width, line), int(align | Qt::AlignVCenter),
                          metrics.elidedText(text, Qt::ElideRight, int(width)));
    };
    const QColor text(35, 35, 35);
    const QColor grey(110, 110, 110);

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    const QString state = StatementStanding::standingText(row->state, row->daysToPay);
    // The state text's width plus one padding is kept free, so a long card name is elided before
    // it reaches the right-aligned state.
    const int stateWidth = QFontMetrics(bold).horizontalAdvance(state) + padding;
    painter->setPen(text);
    painter->drawText(QRectF(left, top, width - stateWidth, line), int(Qt::AlignLeft | Qt::AlignVCenter),
                      QFontMetrics(bold).elidedText(row->cardName, Qt::ElideRight, int(width - stateWidth)));
    painter->setPen(stateColour.isValid() ? stateColour : grey);
    painter->drawText(QRectF(left, top, width, line), int(Qt::AlignRight | Qt::AlignVCenter), state);
    painter->setFont(option.font);
    top += line;

    textLine(QStringList{u"尾号"_s + row->lastFour, row->owner, row->bankName}.join(u" · "_s), grey);
    top += line;

    textLine(u"可用 %1 / 额度 %2%3"_s.arg(OverviewModel::moneyText(row->available),
                                        OverviewModel::moneyText(row->creditLimit),
                                        row->tempActive ? u"（临时）"_s : QString()),
             row->overLimit() ? OverviewModel::stateColor(DueState::Overdue) : text);
    top += line;
    PaintUsedShareBar(painter, QRect(int(left), int(top + line * 0.15), int(width), int(line * 0.8)), row->usedPercent(),
                      option.font);
    top += line;

    // Each of the three branches uses two line slots. The no-statement branch leaves its second
    // slot blank, so the lines below stay at the same height on every tile.
    if (row->owes()) {
        const QColor owed = stateColour.isValid() ? stateColour : text;
        textLine(u"本期欠款 %1  最低 %2"_s.arg(OverviewModel::moneyText(row->retain), OverviewModel::moneyText(row->minPayment)),
                 owed);
        top += line;
        textLine(u"还款日 %1（%2）"_s.arg(shortDate(row->payDate), StatementStanding::daysText(row->daysToPay)), owed);
    } else if (row->hasStatement) {
        textLine(u"本期已还清"_s, stateColour);
        top += line;
        textLine(u"%1年%2月帐单"_s.arg(row->billYear).arg(row->billMonth), grey);
    } else {
        textLine(u"尚无帐单"_s, grey);
        top += line;
    }
    top += line;

    textLine(u"帐单日 %1（%2）  免息 %3天"_s.arg(shortDate(row->nextBillDate), StatementStanding::daysText(row->daysToBill))
                     .arg(row->interestFreeDays),
             text);
    top += line;
    textLine(u"本年刷卡 %1  积分 %2"_s.arg(OverviewModel::yearTimesText(*row)).arg(row->integral), grey);
    painter->restore();
}
