#pragma once

#include "ledger/ledger.h"
#include "store/clock.h"
#include "testdatabase.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// What a test card is made of; the defaults are an ordinary card with statement day 15.
struct TestCard
{
    int statementDay = 15;
    int payDay = 5;
    qint64 moneyType1 = 1;
    qint64 moneyType2 = 0;
    const char16_t *overdraft = u"10000";
    const char16_t *sendDate = u"2020-01-01";
    int isLogout = 0;
    const char16_t *name = u"工行卡";
};

// One statement row as stored.
struct StoredBill
{
    QDate startDate;
    QDate endDate;
    QDate billDate;
    QDate payDate;
    Money money1;
    Money money2;
    Money lastArreras;
    Money retain;
    int isPub = 0;
    int isPay = 0;
    int times = 0;
};

// A fresh database, the engine on it and a fixed clock (2024-04-20 09:00 unless a test moves it).
class LedgerTest : public ::testing::Test
{
protected:
    LedgerTest();
    ~LedgerTest() override;

    Database &db() { return m_store.db(); }
    static Money money(const char16_t *text);

    qint64 addCard(const TestCard &card = {});
    void addTransaction(qint64 cardId, const QString &when, const char16_t *amount, qint64 moneyType = 1,
                        int integral = 0);
    qint64 addBill(qint64 cardId, int year, int month);
    std::optional<StoredBill> bill(qint64 cardId, int year, int month);
    qint64 cardInt(qint64 cardId, const QString &column);
    Money cardMoney(qint64 cardId, const QString &column);
    qint64 count(const QString &sql);

    TestDatabase m_store;
    Ledger ledger{m_store.db()};
};
