#pragma once

// The screens the main window opens through its command map, one entry per command key.
//
// To hook a screen in, add ONE line to builtInScreens() in screenregistry.cpp, for example
//
//     {u"cardAccounts"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * {
//          return new CardListWindow(c, p); }}},
//
// The main window enables a command only when its key has an entry (and the login state allows
// it). Kinds:
//   Child  a list window inside the frame: created with a null parent, opened maximised, one at
//          a time (a second command brings the open one to the front, found by its class name);
//          its window title is the caption shown in the "窗口(&W)" menu.
//   Modal  a dialog over the frame: created with the frame as parent and run with exec() when it is
//          a QDialog, then deleted. A factory may do its work itself and return nullptr (e.g. the
//          database compaction, which has no window).
// A factory that throws (a DatabaseError while loading) has its message shown in the error box.
//
// Keys (command → kind the program expects):
//   cardHolders 户主信息管理 Child      cardAccounts 帐户管理 Child        transactions 消费登记 Child
//   installmentPlans 分期付款 Child     statements 帐单管理 Child          statementQuery 帐单查询 Modal
//   pointsExchange 积分兑换 Child       monthlyStatistics 月度消费统计 Modal categorySummary 分类汇总 Modal
//   cardStatistics 按信用卡统计 Modal   unpaidStatements 未还帐单统计 Modal posStatistics POS机消费统计 Modal
//   savingsReceipts 储蓄卡到帐明细 Modal banks 银行管理 Modal              expenseCategories 支出类别管理 Modal
//   currencies 币种管理 Modal           cardSwipers 刷卡人管理 Modal       posTerminals POS机管理 Modal
//   savingsCards 储蓄卡管理 Child       posIndustries POS行业 Modal        notes 资料管理 Child
//   backup 数据备份 Modal               restore 数据恢复 Modal             compact 数据库压缩 Modal (nullptr)
//   onlineUpdate 在线升级 Modal
//
// A restore that replaced the database calls AppContext::logOut() before reconnecting.

#include <QHash>
#include <QString>

#include <functional>

class QWidget;
struct AppContext;

enum class ScreenKind { Child, Modal };

struct ScreenEntry
{
    ScreenKind kind = ScreenKind::Child;
    std::function<QWidget *(AppContext &, QWidget *parent)> factory;
};

namespace ScreenRegistry {

// Every registered screen; tests may add and remove entries.
QHash<QString, ScreenEntry> &screens();
// The entry of a key, or null when the screen does not exist yet.
const ScreenEntry *find(const QString &key);

} // namespace ScreenRegistry
