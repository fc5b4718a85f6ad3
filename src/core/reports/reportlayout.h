#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A printed list: paper, margins, title, the ruled table's columns and the page header and footer.
// Saved to bytes and loaded back; the renderer lays it out in millimetres.
//
// Page header and footer texts may hold [Page] (page number), [Pages] (page count) and [Date]
// (the print date, yyyy-MM-dd): "共[Pages]页 第[Page]页".
struct ReportColumn
{
    enum class Align { Left, Center, Right };

    QString caption;
    QString field; // a field of the rows; "RecID" is the row's position
    double widthMm = 25; // columns wider than the page are scaled to fit it
    Align align = Align::Left;
    QString format = {}; // DisplayFormat: "0.00;-0.00", "yyyy-MM-dd"; empty: the value's text
    bool wrap = false; // long text wraps onto more lines instead of being cut
    double pointSize = 0; // the cells' font size; 0: the table's

    bool operator==(const ReportColumn &) const = default;
};

struct ReportLayout
{
    enum class Paper { A4, Letter, A3, A5, B5, Legal };
    enum class Orientation { Portrait, Landscape };

    static inline const QString PageToken = QStringLiteral("[Page]");
    static inline const QString PagesToken = QStringLiteral("[Pages]");
    static inline const QString DateToken = QStringLiteral("[Date]");

    Paper paper = Paper::A4;
    Orientation orientation = Orientation::Portrait;
    double marginLeftMm = 6.35;
    double marginTopMm = 6.35;
    double marginRightMm = 6.35;
    double marginBottomMm = 6.35;

    QString title;
    double titlePointSize = 16;
    bool titleBold = true;
    double bodyPointSize = 10;

    QList<ReportColumn> columns;
    QString pageHeader; // small text above the title, on every page
    QString pageFooter; // at the page foot, centred
    // Detail rows per page when above 0 (fewer when they do not fit); kept with the stored row,
    // not in the document.
    int rowsPerPage = 0;

    bool operator==(const ReportLayout &) const = default;

    // Paper size in millimetres, turned for the orientation.
    double pageWidthMm() const;
    double pageHeightMm() const;

    // The document as bytes (JSON), and back; nothing for bytes that are not a layout.
    QByteArray toBytes() const;
    static std::optional<ReportLayout> fromBytes(const QByteArray &bytes);

    // A page header or footer text with its tokens filled in.
    static QString expandText(const QString &text, int page, int pageCount, const QString &date);
};
