/*
 * Asks for a file and writes the iCalendar there; an empty path means the user cancelled and
 * nothing is written. The count shown is the size of the list exportTo returns, beside the month
 * span from RepaymentCalendar::DefaultMonths.
 */
#include "repaymentcalendarexport.h"

#include "shell/appcontext.h"
#include "statements/repaymentcalendar.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QDir>

using namespace Qt::StringLiterals;

void ExportRepaymentCalendar(AppContext &app, QWidget *parent)
{
    const QString path = BrowseForSaveFile(parent, u"导出还款日历"_s, u"还款日历"_s, u"iCalendar 日历文件(*.ics)"_s,
                                           u".ics"_s);
    if (path.isEmpty())
        return;
    const qsizetype written = RepaymentCalendar(app.db()).exportTo(path).size();
    MessageService::information(parent, u"已导出未来 %1 个月的 %2 个还款日到\n%3\n可导入手机或电脑的日历。"_s.arg(
                                                RepaymentCalendar::DefaultMonths)
                                                .arg(written)
                                                .arg(QDir::toNativeSeparators(path)));
}
