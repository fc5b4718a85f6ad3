#pragma once

#include "transactions/transactions.h"

#include <QHash>
#include <QStringList>

#include <optional>

// The register's filter from "--card ID --from DATE --to DATE" and the extra options given; the
// message of the first problem, or nothing.
std::optional<QString> parseRegisterOptions(
    const QStringList &arguments, const QStringList &extra, QHash<QString, QString> &options, RegisterFilter &filter);
