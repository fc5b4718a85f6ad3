#pragma once

class QWidget;
struct AppContext;

// "报表设计" of the transaction register: over the register's report object when the register opens
// it, otherwise over a layout of its own starting from the built-in one.
QWidget *createRegisterReportDesign(AppContext &app, QWidget *parent);
