/*
 * Saves a report layout as indented JSON, tagged with a format name and version, and loads it
 * back. It also fills the page tokens into header and footer text. A table maps each paper to its
 * stored name and its portrait size in millimetres, and page sizes, saving and loading all go
 * through it. Alignments travel as lowercase names. Loading refuses text that is not a JSON
 * object, that carries another format name or that has a newer version; otherwise a key that is
 * missing or of the wrong kind leaves the field's default.
 */
#include "reportlayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// fromBytes refuses a document whose format name differs from this one.
const QString FormatName = u"LumoReportLayout"_s;
// Written into every document. fromBytes accepts this version and lower ones, so a layout with a
// higher version number fails to load.
constexpr int FormatVersion = 1;

// One paper: its enum value, the name stored in the document, and its portrait width and height in
// millimetres.
struct PaperName
{
    ReportLayout::Paper paper;
    const char16_t *name;
    double widthMm;
    double heightMm;
};

// Each Paper value has exactly one entry; the first entry, A4, is also what paperOf falls back to.
constexpr PaperName Papers[] = {
    { ReportLayout::Paper::A4, u"A4", 210, 297 },
    { ReportLayout::Paper::Letter, u"Letter", 215.9, 279.4 },
    { ReportLayout::Paper::A3, u"A3", 297, 420 },
    { ReportLayout::Paper::A5, u"A5", 148, 210 },
    { ReportLayout::Paper::B5, u"B5", 176, 250 },
    { ReportLayout::Paper::Legal, u"Legal", 215.9, 355.6 },
};

// Searches Papers in order; a value with no entry gets A4, so a page size and a paper name can
// always be given.
const PaperName &paperOf(ReportLayout::Paper paper)
{
    for (const PaperName &entry : Papers) {
        if (entry.paper == paper)
            return entry;
    }
    return Papers[0];
}

// Left leaves the switch for the shared return, so it is written as "left", as is any value the
// switch does not list.
const char16_t *alignName(ReportColumn::Align align)
{
    switch (align) {
    case ReportColumn::Align::Center:
        return u"center";
    case ReportColumn::Align::Right:
        return u"right";
    case ReportColumn::Align::Left:
        break;
    }
    return u"left";
}

// The inverse of alignName; an unknown or missing name, the empty one included, reads as Left.
ReportColumn::Align alignFromName(const QString &name)
{
    if (name == u"center"_s)
        return ReportColumn::Align::Center;
    if (name == u"right"_s)
        return ReportColumn::Align::Right;
    return ReportColumn::Align::Left;
}

} // namespace

double ReportLayout::pageWidthMm() const
{
    const PaperName &entry = paperOf(paper);
    // Landscape swaps the two sides: A4 landscape is 297 mm wide and 210 mm high.
    return orientation == Orientation::Portrait ? entry.widthMm : entry.heightMm;
}

double ReportLayout::pageHeightMm() const
{
    const PaperName &entry = paperOf(paper);
    return orientation == Orientation::Portrait ? entry.heightMm : entry.widthMm;
}

// Writes every layout field except rowsPerPage. The margins go as one array in left, top, right,
// bottom order, which fromBytes reads back by position.
QByteArray ReportLayout::toBytes() const
{
    QJsonArray columnArray;
    for (const ReportColumn &column : columns) {
        columnArray.append(QJsonObject {
            { u"caption"_s, column.caption },
            { u"field"_s, column.field },
            { u"widthMm"_s, column.widthMm },
            { u"align"_s, QString::fromUtf16(alignName(column.align)) },
            { u"format"_s, column.format },
            { u"wrap"_s, column.wrap },
            { u"pointSize"_s, column.pointSize },
        });
    }
    const QJsonObject document {
        { u"format"_s, FormatName },
        { u"version"_s, FormatVersion },
        { u"paper"_s, QString::fromUtf16(paperOf(paper).name) },
        { u"orientation"_s, orientation == Orientation::Landscape ? u"landscape"_s : u"portrait"_s },
        { u"margins"_s, QJsonArray { marginLeftMm, marginTopMm, marginRightMm, marginBottomMm } },
        { u"title"_s, title },
        { u"titlePointSize"_s, titlePointSize },
        { u"titleBold"_s, titleBold },
        { u"bodyPointSize"_s, bodyPointSize },
        { u"columns"_s, columnArray },
        { u"pageHeader"_s, pageHeader },
        { u"pageFooter"_s, pageFooter },
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::optional<ReportLayout> ReportLayout::fromBytes(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing version reads as 0 and passes; only a different format name or a version above
    // FormatVersion is refused.
    if (object.value(u"format"_s).toString() != FormatName || object.value(u"version"_s).toInt() > FormatVersion)
        return std::nullopt;

    ReportLayout layout;
    const QString paperName = object.value(u"paper"_s).toString();
    // A paper name that matches no entry leaves the default A4.
    for (const PaperName &entry : Papers) {
        if (paperName == QString::fromUtf16(entry.name))
            layout.paper = entry.paper;
    }
    layout.orientation
        = object.value(u"orientation"_s).toString() == u"landscape"_s ? Orientation::Landscape : Orientation::Portrait;
    const QJsonArray margins = object.value(u"margins"_s).toArray();
    // A margins array of any other length is ignored whole, so all four margins keep 6.35.
    if (margins.size() == 4) {
        layout.marginLeftMm = margins.at(0).toDouble();
        layout.marginTopMm = margins.at(1).toDouble();
        layout.marginRightMm = margins.at(2).toDouble();
        layout.marginBottomMm = margins.at(3).toDouble();
    }
    layout.title = object.value(u"title"_s).toString();
    // The current value is passed as the fallback, so the default survives when the key is absent
    // or not a number.
    layout.titlePointSize = object.value(u"titlePointSize"_s).toDouble(layout.titlePointSize);
    layout.titleBold = object.value(u"titleBold"_s).toBool(layout.titleBold);
    layout.bodyPointSize = object.value(u"bodyPointSize"_s).toDouble(layout.bodyPointSize);
    for (const QJsonValue &value : object.value(u"columns"_s).toArray()) {
        const QJsonObject columnObject = value.toObject();
        ReportColumn column;
        column.caption = columnObject.value(u"caption"_s).toString();
        column.field = columnObject.value(u"field"_s).toString();
        column.widthMm = columnObject.value(u"widthMm"_s).toDouble(column.widthMm);
        column.align = alignFromName(columnObject.value(u"align"_s).toString());
        column.format = columnObject.value(u"format"_s).toString();
        column.wrap = columnObject.value(u"wrap"_s).toBool();
        // A negative size is clamped to 0, which means the table's font size.
        column.pointSize = qMax(0.0, columnObject.value(u"pointSize"_s).toDouble());
        layout.columns << column;
    }
    layout.pageHeader = object.value(u"pageHeader"_s).toString();
    layout.pageFooter = object.value(u"pageFooter"_s).toString();
    return layout;
}

// Each token is replaced wherever it occurs. For page 2 of 5, "共[Pages]页 第[Page]页" becomes "共5页
// 第2页"; the date string is inserted exactly as given.
QString ReportLayout::expandText(const QString &text, int page, int pageCount, const QString &date)
{
    QString result = text;
    result.replace(PagesToken, QString::number(pageCount));
    result.replace(PageToken, QString::number(page));
    result.replace(DateToken, date);
    return result;
}
