/*
 * Supplies the icons for the main window's commands and the application's own icon, painting them
 * with QPainter when the desktop theme has none. drawings() maps each command key to a Drawing: a
 * theme name, a colour, and either a pictogram function or a glyph drawn on a tile.
 * ShellIcons::icon wraps each key in a DeferredIconEngine, so nothing is painted or looked up in
 * the theme until Qt first asks that icon for a size or pixmap. The results are cached per key in
 * a static hash. logo draws two overlapping cards, and appIcon defers that drawing in the same
 * way.
 */
#include "shellicons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// paint takes precedence over glyph, and a null glyph falls back to a middle dot. The theme is
// looked up only when themeName is not empty.
struct Drawing
{
    const char *themeName;
    QColor colour;
    // A pictogram, or else a single character on a coloured tile.
    void (*paint)(QPainter &, const QRectF &, const QColor &);
    const char16_t *glyph;
};

// QColor::darker(140) divides the brightness by 1.4. Every outline uses it, so the outline follows
// its fill colour.
QColor darker(const QColor &colour) { return colour.darker(140); }

// Every measurement is a fraction of r, so the same code scales from 16 to 128 pixels. For a
// 32-pixel square the body is inset 1.92 px at the sides and 6.4 px at the top and bottom, giving
// a 28.16×19.2 card.
void card(QPainter &p, const QRectF &r, const QColor &c)
{
    const QRectF body = r.adjusted(r.width() * 0.06, r.height() * 0.2, -r.width() * 0.06, -r.height() * 0.2);
    p.setPen(QPen(darker(c), r.width() / 24));
    p.setBrush(c);
    p.drawRoundedRect(body, r.width() / 10, r.width() / 10);
    // Draws a dark stripe from 22% to 40% of the body's height, then a gold rectangle near the
    // lower left.
    p.fillRect(QRectF(body.left(), body.top() + body.height() * 0.22, body.width(), body.height() * 0.18),
               QColor(40, 40, 40));
    p.fillRect(QRectF(body.left() + body.width() * 0.1, body.top() + body.height() * 0.58, body.width() * 0.22,
                      body.height() * 0.22),
               QColor(250, 210, 90));
}

void receipt(QPainter &p, const QRectF &r, const QColor &c)
{
    const QRectF page = r.adjusted(r.width() * 0.18, r.height() * 0.06, -r.width() * 0.18, -r.height() * 0.06);
    p.setPen(QPen(darker(c), r.width() / 24));
    p.setBrush(Qt::white);
    p.drawRect(page);
    p.setPen(QPen(c, r.height() / 14));
    // Lines fall at line/5.5 of the page height, that is about 18%, 36%, 55% and 73%.
    for (int line = 1; line <= 4; ++line) {
        const qreal y = page.top() + page.height() * line / 5.5;
        p.drawLine(QPointF(page.left() + page.width() * 0.18, y), QPointF(page.right() - page.width() * 0.18, y));
    }
    QFont font = p.font();
    font.setPixelSize(int(r.height() * 0.42));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(200, 40, 40));
    p.drawText(QRectF(page.left(), page.center().y(), page.width(), page.height() / 2), Qt::AlignCenter, u"¥"_s);
}

void magnifier(QPainter &p, const QRectF &r, const QColor &c)
{
    // The receipt is drawn shrunk toward the top left, so the lens, centred at 62% across and 60%
    // down, overlaps its lower right. The handle is drawn before the lens, so the lens covers its
    // inner end.
    receipt(p, r.adjusted(0, 0, -r.width() * 0.2, -r.height() * 0.1), c);
    const qreal radius = r.width() * 0.2;
    const QPointF centre(r.left() + r.width() * 0.62, r.top() + r.height() * 0.6);
    p.setPen(QPen(QColor(60, 60, 60), r.width() / 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.7, radius * 1.7));
    p.setPen(QPen(QColor(60, 60, 60), r.width() / 14));
    p.setBrush(QColor(200, 230, 255, 220));
    p.drawEllipse(centre, radius, radius);
}

void gift(QPainter &p, const QRectF &r, const QColor &c)
{
    const QRectF box = r.adjusted(r.width() * 0.12, r.height() * 0.38, -r.width() * 0.12, -r.height() * 0.06);
    p.setPen(QPen(darker(c), r.width() / 24));
    p.setBrush(c);
    p.drawRect(box);
    // The lid is a strip wider than the box and sits above it. The gold ribbon runs through the
    // centre from the top of the lid to the bottom of the box, and the two ellipses form the bow.
    p.drawRect(QRectF(box.left() - r.width() * 0.04, box.top() - r.height() * 0.12, box.width() + r.width() * 0.08,
                      r.height() * 0.14));
    p.fillRect(QRectF(r.center().x() - r.width() * 0.06, box.top() - r.height() * 0.12, r.width() * 0.12,
                      box.height() + r.height() * 0.12),
               QColor(250, 210, 90));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(250, 210, 90), r.width() / 12));
    p.drawEllipse(QRectF(r.center().x() - r.width() * 0.3, r.top() + r.height() * 0.08, r.width() * 0.28,
                         r.height() * 0.2));
    p.drawEllipse(QRectF(r.center().x() + r.width() * 0.02, r.top() + r.height() * 0.08, r.width() * 0.28,
                         r.height() * 0.2));
}

void tags(QPainter &p, const QRectF &r, const QColor &c)
{
    // A small tree: one parent and two children, as the category tree shows.
    const qreal s = r.width();
    // Only the width, s, is used for both axes. paintPixmap always passes a square, so the
    // proportions hold.
    p.setPen(QPen(QColor(90, 90, 90), s / 20));
    p.drawLine(QPointF(r.left() + s * 0.25, r.top() + s * 0.35), QPointF(r.left() + s * 0.25, r.top() + s * 0.78));
    p.drawLine(QPointF(r.left() + s * 0.25, r.top() + s * 0.55), QPointF(r.left() + s * 0.45, r.top() + s * 0.55));
    p.drawLine(QPointF(r.left() + s * 0.25, r.top() + s * 0.78), QPointF(r.left() + s * 0.45, r.top() + s * 0.78));
    p.setPen(QPen(darker(c), s / 24));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + s * 0.08, r.top() + s * 0.08, s * 0.38, s * 0.27), s / 16, s / 16);
    p.setBrush(c.lighter(130));
    p.drawRoundedRect(QRectF(r.left() + s * 0.45, r.top() + s * 0.45, s * 0.45, s * 0.2), s / 16, s / 16);
    p.drawRoundedRect(QRectF(r.left() + s * 0.45, r.top() + s * 0.68, s * 0.45, s * 0.2), s / 16, s / 16);
}

void power(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal s = r.width();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, s / 9, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring = r.adjusted(s * 0.18, s * 0.2, -s * 0.18, -s * 0.16);
    // Qt measures arcs in sixteenths of a degree. The arc starts at 120° and sweeps 240°
    // clockwise, leaving the other 120° of the ring open.
    p.drawArc(ring, 120 * 16, -240 * 16);
    p.drawLine(QPointF(r.center().x(), r.top() + s * 0.1), QPointF(r.center().x(), r.center().y()));
}

void tile(QPainter &p, const QRectF &r, const QColor &c, const QString &glyph)
{
    const QRectF box = r.adjusted(r.width() * 0.06, r.height() * 0.06, -r.width() * 0.06, -r.height() * 0.06);
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, c.lighter(125));
    shade.setColorAt(1, c);
    // qMax keeps the outline at least one pixel wide. At 16 px, 16/24 alone would give about 0.67.
    p.setPen(QPen(darker(c), qMax(1.0, r.width() / 24)));
    p.setBrush(shade);
    p.drawRoundedRect(box, r.width() / 6, r.width() / 6);
    QFont font = p.font();
    // Glyphs of more than one character, such as "POS", get 0.42 of the height instead of 0.62. On
    // a 32-pixel tile that is int(13.44)=13 px for "POS" and int(19.84)=19 px for a single
    // character.
    font.setPixelSize(int(r.height() * (glyph.size() > 1 ? 0.42 : 0.62)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, glyph);
}

// Keys without a row get a grey middle-dot tile from icon(). Only rows with a theme name are
// looked up in the desktop theme.
const QHash<QString, Drawing> &drawings()
{
    static const QHash<QString, Drawing> table = {
        {u"cardAccounts"_s, {"", QColor(52, 120, 210), card, nullptr}},
        {u"savingsCards"_s, {"", QColor(60, 160, 90), card, nullptr}},
        {u"transactions"_s, {"", QColor(60, 110, 180), receipt, nullptr}},
        {u"statements"_s, {"", QColor(60, 110, 180), magnifier, nullptr}},
        {u"pointsExchange"_s, {"", QColor(215, 70, 70), gift, nullptr}},
        {u"expenseCategories"_s, {"", QColor(235, 150, 40), tags, nullptr}},
        {u"exit"_s, {"application-exit", QColor(200, 50, 50), power, nullptr}},
        {u"cardHolders"_s, {"", QColor(70, 130, 200), nullptr, u"户"}},
        {u"cardOverview"_s, {"", QColor(40, 150, 120), nullptr, u"览"}},
        {u"installmentPlans"_s, {"", QColor(130, 90, 190), nullptr, u"分"}},
        {u"statementQuery"_s, {"", QColor(40, 150, 170), nullptr, u"查"}},
        {u"statementReminder"_s, {"", QColor(230, 140, 30), nullptr, u"帐"}},
        {u"paymentReminder"_s, {"", QColor(220, 80, 60), nullptr, u"还"}},
        {u"repaymentCalendar"_s, {"", QColor(220, 80, 60), nullptr, u"历"}},
        {u"monthlyStatistics"_s, {"", QColor(60, 140, 110), nullptr, u"月"}},
        {u"categorySummary"_s, {"", QColor(60, 140, 110), nullptr, u"类"}},
        {u"cardStatistics"_s, {"", QColor(60, 140, 110), nullptr, u"卡"}},
        {u"unpaidStatements"_s, {"", QColor(200, 90, 60), nullptr, u"欠"}},
        {u"posStatistics"_s, {"", QColor(60, 140, 110), nullptr, u"P"}},
        {u"savingsReceipts"_s, {"", QColor(60, 140, 110), nullptr, u"储"}},
        {u"banks"_s, {"", QColor(180, 60, 60), nullptr, u"银"}},
        {u"currencies"_s, {"", QColor(210, 160, 30), nullptr, u"币"}},
        {u"cardSwipers"_s, {"", QColor(100, 110, 190), nullptr, u"刷"}},
        {u"posTerminals"_s, {"", QColor(80, 100, 120), nullptr, u"POS"}},
        {u"posIndustries"_s, {"", QColor(110, 120, 70), nullptr, u"业"}},
        {u"notes"_s, {"", QColor(150, 110, 60), nullptr, u"记"}},
        {u"calculator"_s, {"accessories-calculator", QColor(90, 90, 100), nullptr, u"±"}},
        {u"textEditor"_s, {"accessories-text-editor", QColor(90, 120, 160), nullptr, u"文"}},
        {u"backup"_s, {"document-save", QColor(50, 120, 190), nullptr, u"备"}},
        {u"restore"_s, {"document-revert", QColor(50, 120, 190), nullptr, u"恢"}},
        {u"compact"_s, {"", QColor(50, 120, 190), nullptr, u"压"}},
        {u"dataMigration"_s, {"", QColor(50, 120, 190), nullptr, u"迁"}},
        {u"options"_s, {"preferences-system", QColor(110, 110, 110), nullptr, u"选"}},
        {u"cascade"_s, {"", QColor(110, 110, 110), nullptr, u"叠"}},
        {u"tileHorizontally"_s, {"", QColor(110, 110, 110), nullptr, u"═"}},
        {u"tileVertically"_s, {"", QColor(110, 110, 110), nullptr, u"║"}},
        {u"help"_s, {"help-contents", QColor(40, 120, 200), nullptr, u"?"}},
        {u"onlineUpdate"_s, {"system-software-update", QColor(60, 150, 80), nullptr, u"升"}},
        {u"support"_s, {"", QColor(40, 120, 200), nullptr, u"网"}},
        {u"about"_s, {"help-about", QColor(40, 120, 200), nullptr, u"i"}},
        {u"login"_s, {"", QColor(60, 150, 80), nullptr, u"登"}},
        {u"changePassword"_s, {"", QColor(200, 140, 30), nullptr, u"密"}},
        {u"logout"_s, {"system-log-out", QColor(160, 80, 80), nullptr, u"注"}},
        {u"moveBar"_s, {"", QColor(110, 110, 110), nullptr, u"⇄"}},
        {u"showBar"_s, {"", QColor(110, 110, 110), nullptr, u"栏"}},
    };
    return table;
}

QPixmap paintPixmap(const Drawing &drawing, int size)
{
    QPixmap pixmap(size, size);
    // The pixmap is filled transparent first, because a new QPixmap's contents are undefined and
    // the corners around the rounded shapes must stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(0, 0, size, size);
    // A row with neither a pictogram nor a glyph still gets a tile, drawn with a middle dot.
    if (drawing.paint)
        drawing.paint(painter, area, drawing.colour);
    else
        tile(painter, area, drawing.colour, QString::fromUtf16(drawing.glyph ? drawing.glyph : u"·"));
    return pixmap;
}

QIcon paintedIcon(const Drawing &drawing)
{
    QIcon icon;
    // Only these four sizes are painted; QIcon scales one of them for any other request.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(paintPixmap(drawing, size));
    return icon;
}

// An icon made when it is first shown. Painting every command's icon at four sizes and asking the
// theme for each took longer than building the login window, and the frame they are for shows later.
class DeferredIconEngine final : public QIconEngine
{
public:
    // The factory runs at most once, on the first request for anything drawable. Until then the
    // engine holds only the function.
    explicit DeferredIconEngine(std::function<QIcon()> make) : m_made(std::make_shared<Made>(std::move(make))) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Asks for the logical size size/scale at device pixel ratio scale. For example, 32×32 at
        // scale 2 becomes 16×16 logical at ratio 2.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Reports non-null without making the icon, so Qt's null checks never trigger the deferred
    // painting.
    bool isNull() override { return false; }
    QString key() const override { return u"DeferredIconEngine"_s; }
    // The copy shares m_made, so an icon made through any clone is seen by all the others.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    // Shared by the copies Qt clones, so the icon is made once.
    struct Made
    {
        std::function<QIcon()> make;
        QIcon icon;
    };

    const QIcon &icon()
    {
        // std::exchange clears make before calling it, so every later call skips this branch and
        // the closure is released once it has run.
        if (m_made->make)
            m_made->icon = std::exchange(m_made->make, nullptr)();
        return m_made->icon;
    }

    std::shared_ptr<Made> m_made;
};

} // namespace

namespace ShellIcons {

QIcon icon(const QString &key)
{
    // Repeated calls for the same key return copies of one QIcon, which share one engine and
    // therefore one painting.
    static QHash<QString, QIcon> cache;
    const auto cached = cache.constFind(key);
    if (cached != cache.cend())
        return *cached;
    // An unknown key gets a grey tile with a middle dot, so a command without a row in the table
    // still has an icon.
    const Drawing drawing = drawings().value(key, Drawing{"", QColor(110, 110, 110), nullptr, u"·"});
    const QIcon deferred(new DeferredIconEngine([drawing] {
        const QIcon fallback = paintedIcon(drawing);
        const QString themeName = QString::fromLatin1(drawing.themeName);
        const QIcon themed = themeName.isEmpty() ? fallback : QIcon::fromTheme(themeName, fallback);
        // A themed icon that reports no available sizes and gives a null 16-pixel pixmap is
        // treated as missing, and the painted icon is used instead.
        return themed.availableSizes().isEmpty() && themed.pixmap(16).isNull() ? fallback : themed;
    }));
    cache.insert(key, deferred);
    return deferred;
}

QPixmap logo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Two cards fanned out: the product manages many.
    p.translate(s / 2, s / 2);
    p.rotate(-14);
    p.translate(-s / 2, -s / 2);
    card(p, QRectF(-s * 0.04, -s * 0.1, s, s), QColor(230, 120, 40));
    p.resetTransform();
    card(p, QRectF(s * 0.02, s * 0.1, s, s), QColor(40, 110, 200));
    return pixmap;
}

QIcon appIcon()
{
    // Built once per run. It holds six sizes up to 128, painted only when Qt first asks for one.
    static const QIcon icon(new DeferredIconEngine([] {
        QIcon painted;
        for (int size : {16, 24, 32, 48, 64, 128})
            painted.addPixmap(logo(size));
        return painted;
    }));
    return icon;
}

} // namespace ShellIcons
