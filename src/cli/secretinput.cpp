/*
 * Gets passwords either from an environment variable or typed at the controlling terminal with
 * echo turned off. readSecret opens /dev/tty directly, so the prompt and the typing work even when
 * standard input and output are redirected. passwordFrom prefers the variable and otherwise asks
 * once, or twice to confirm.
 */
#include "secretinput.h"

#include <QFile>

#include <cstdio>

#include <termios.h>
#include <unistd.h>

std::optional<QString> readSecret(const QString &prompt)
{
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return std::nullopt;
    const int fd = fileno(tty);
    termios saved {};
    // When tcgetattr fails the device is not a terminal; the line is still read, just without
    // hiding it.
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &silent);
    }
    std::fputs(prompt.toLocal8Bit().constData(), tty);
    std::fflush(tty);
    QByteArray line;
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        line.append(char(c));
    // Echo is restored before the newline is written, because the Enter key was not echoed and the
    // cursor is still on the prompt line.
    if (isTerminal)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    // A trailing carriage return from a CRLF line ending is dropped.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

std::optional<QString> passwordFrom(const QString &variable, const QString &prompt, bool confirmed, QString &error)
{
    const QByteArray name = variable.toLatin1();
    if (qEnvironmentVariableIsSet(name.constData()))
        return qEnvironmentVariable(name.constData());
    const std::optional<QString> first = readSecret(prompt);
    const std::optional<QString> second = first && confirmed ? readSecret(QStringLiteral("再输入一次: ")) : first;
    if (!first || !second) {
        error = QStringLiteral("没有终端可询问密码，请设置环境变量 ") + variable;
        return std::nullopt;
    }
    if (*first != *second) {
        error = QStringLiteral("两次输入的密码不一致");
        return std::nullopt;
    }
    return first;
}
