#pragma once

#include <QString>

#include <optional>

// Reads a password from the terminal without echoing it; nothing when there is no terminal (a
// script must pass the password through the environment instead).
std::optional<QString> readSecret(const QString &prompt);

// A password from the environment variable when it is set (an empty one included), else typed at the
// terminal, twice when `confirmed`; nothing, with the reason in `error`, when there is no terminal to
// ask or the two typed differ.
std::optional<QString> passwordFrom(const QString &variable, const QString &prompt, bool confirmed, QString &error);
