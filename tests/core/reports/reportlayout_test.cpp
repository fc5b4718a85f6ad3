/*
 * Checks that a ReportLayout survives the trip to bytes and back, that fromBytes refuses input
 * without the expected format marker or with an unknown version, and that expandText fills in page
 * and date tokens. The round trip uses non-ASCII text, quotes and brackets in the header,
 * fractional margins, and per-column formats and flags, so any field that the byte form drops or
 * mangles breaks the equality check.
 */
#include "reports/reportlayout.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ReportLayoutTest, RoundTripThroughBytes)
{
    ReportLayout layout;
    layout.paper = ReportLayout::Paper::Letter;
    layout.orientation = ReportLayout::Orientation::Landscape;
    layout.marginLeftMm = 10;
    layout.marginTopMm = 12.5;
    layout.marginRightMm = 6.35;
    layout.marginBottomMm = 8;
    layout.title = u"帐户列表"_s;
    layout.titlePointSize = 18;
    layout.titleBold = false;
    layout.bodyPointSize = 9;
    layout.pageHeader = u"卢摩 \"quoted\" [Date]"_s;
    layout.pageFooter = u"共[Pages]页 第[Page]页"_s;
    layout.columns = {
        { u"序号"_s, u"RecID"_s, 12, ReportColumn::Align::Center },
        { u"金额"_s, u"Money"_s, 25, ReportColumn::Align::Right, u"0.00;-0.00"_s },
        { u"备注"_s, u"Remark"_s, 60, ReportColumn::Align::Left, {}, true },
    };

    const auto loaded = ReportLayout::fromBytes(layout.toBytes());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, layout);
    // Letter in landscape swaps the sides, so the width is the long edge of 279.4 mm and the
    // height is the short edge of 215.9 mm.
    EXPECT_DOUBLE_EQ(loaded->pageWidthMm(), 279.4);
    EXPECT_DOUBLE_EQ(loaded->pageHeightMm(), 215.9);
}

TEST(ReportLayoutTest, RefusesBytesThatAreNotALayout)
{
    EXPECT_FALSE(ReportLayout::fromBytes({}));
    EXPECT_FALSE(ReportLayout::fromBytes("not json"));
    EXPECT_FALSE(ReportLayout::fromBytes(R"({"format":"something else"})"));
    // Only version 1 is accepted. An object with nothing but the format and version fields is
    // enough to load.
    EXPECT_FALSE(ReportLayout::fromBytes(R"({"format":"LumoReportLayout","version":99})"));
    EXPECT_TRUE(ReportLayout::fromBytes(R"({"format":"LumoReportLayout","version":1})"));
}

TEST(ReportLayoutTest, ExpandsPageTokens)
{
    // The arguments after the text are the page, the page count and the date: page 2 of 7 puts 2
    // in [Page] and 7 in [Pages], and the empty date is not used here.
    EXPECT_EQ(ReportLayout::expandText(u"共[Pages]页 第[Page]页"_s, 2, 7, {}), u"共7页 第2页"_s);
    EXPECT_EQ(ReportLayout::expandText(u"打印日期：[Date]"_s, 1, 1, u"2024-05-31"_s), u"打印日期：2024-05-31"_s);
}
