#pragma once

struct AppContext;
class QWidget;

// "导出还款日历": asks for a file and writes the coming months' due dates and minimum payments
// there as an iCalendar file, then says how many it wrote.
void ExportRepaymentCalendar(AppContext &app, QWidget *parent);
