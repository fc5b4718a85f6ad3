#pragma once

#include "store/datamodule.h"

#include <QString>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

// A new database from the template, named bench.mdb, in the folder given (created when missing)
// or in a temporary folder that goes with the object.
class BenchDatabase
{
public:
    explicit BenchDatabase(const QString &folder);

    bool isOpen() const { return m_failure.isEmpty(); }
    const QString &failure() const { return m_failure; }
    Database &db() { return m_data.db(); }

private:
    QTemporaryDir m_temporary;
    DataModule m_data;
    QString m_failure;
};

// The seconds `work` took.
double seconds(const std::function<void()> &work);

// One line of a benchmark's table: what was timed, its time and a note.
void reportTime(QTextStream &out, const QString &what, double time, const QString &note = {});
