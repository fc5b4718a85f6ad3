#pragma once

#include <QString>

#include <optional>

// Reads a password from the terminal without echoing it; nothing when there is no terminal (a
// script must pass the password through the environment instead).
std::optional<QString> readSecret(const QString &prompt);
