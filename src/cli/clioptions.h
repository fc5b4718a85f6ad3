#pragma once

#include "clicommand.h"

#include "store/money.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// "--name value" options and bare "--flag" switches of a command.
class Options
{
public:
    // Reads `arguments`; false (with the reason in `error`) on an unknown option or a missing value.
    bool parse(const QStringList &arguments, const QSet<QString> &valued, const QSet<QString> &flags);
    bool has(const QString &name) const { return m_values.contains(name); }
    QString text(const QString &name) const { return m_values.value(name); }

    QString error;

private:
    QHash<QString, QString> m_values;
};

// Prints the message on stderr after what was printed so far; returns `code`.
int refuse(CliContext &context, const QString &message, int code = 1);

// The key given as the command's first argument.
std::optional<qint64> leadingKey(const QStringList &arguments);

// Each reader takes one option into the record, leaving it as it was when the option is not given;
// false with a message in `error` on a value that is not one.
bool readKey(const Options &options, const QString &name, const QString &caption, std::optional<qint64> &target,
             QString &error);
bool readDate(const Options &options, const QString &name, const QString &caption, QDate &target, QString &error);
bool readMoney(const Options &options, const QString &name, const QString &caption, std::optional<Money> &target,
               QString &error);
