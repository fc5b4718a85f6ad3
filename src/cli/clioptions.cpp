/*
 * Helpers shared by the command-line commands. They provide a parser that accepts only the named
 * options and switches, and a refusal that prints after any pending output. They also provide
 * readers that turn one option's text into a record field and report a bad value through an error
 * text.
 */
#include "clioptions.h"

#include "store/dates.h"

using namespace Qt::StringLiterals;

bool Options::parse(const QStringList &arguments, const QSet<QString> &valued, const QSet<QString> &flags)
{
    // No positional arguments are accepted. Every argument must be a known switch, or a valued
    // option followed by its value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        if (flags.contains(name)) {
            // A switch is stored with an empty text, and callers test it with has().
            m_values.insert(name, QString());
        } else if (valued.contains(name)) {
            if (i + 1 >= arguments.size()) {
                error = name + u" 缺少参数"_s;
                return false;
            }
            // The next argument is taken as the value even when it starts with "--". When an
            // option is repeated, its last value wins.
            m_values.insert(name, arguments.at(++i));
        } else {
            error = u"未知选项: "_s + name;
            return false;
        }
    }
    return true;
}

int refuse(CliContext &context, const QString &message, int code)
{
    // Flushing stdout first keeps the lines already printed ahead of the message when both streams
    // reach one terminal.
    context.out.flush();
    context.err << message << '\n';
    return code;
}

std::optional<qint64> leadingKey(const QStringList &arguments)
{
    bool ok = false;
    // value(0) gives an empty text on an empty list, which fails to convert. "0" and negative keys
    // are refused as well.
    const qint64 key = arguments.value(0).toLongLong(&ok);
    return ok && key > 0 ? std::optional<qint64>(key) : std::nullopt;
}

bool readKey(const Options &options, const QString &name, const QString &caption, std::optional<qint64> &target,
             QString &error)
{
    if (!options.has(name))
        return true;
    const QString text = options.text(name).trimmed();
    // A blank value clears the key, e.g. --currency2 '' removes the second currency.
    if (text.isEmpty()) {
        target.reset();
        return true;
    }
    bool ok = false;
    const qint64 key = text.toLongLong(&ok);
    if (!ok) {
        error = caption + u"不是有效的编号: "_s + text;
        return false;
    }
    target = key;
    return true;
}

bool readDate(const Options &options, const QString &name, const QString &caption, QDate &target, QString &error)
{
    if (!options.has(name))
        return true;
    // target is assigned before the check, so after a failure it holds an invalid date. A blank
    // text is refused, since it parses to no date.
    target = QDate::fromString(options.text(name).trimmed(), Dates::DateFormat);
    if (!target.isValid()) {
        error = caption + u"不是有效的日期 (yyyy-MM-dd): "_s + options.text(name);
        return false;
    }
    return true;
}

bool readMoney(const Options &options, const QString &name, const QString &caption, std::optional<Money> &target,
               QString &error)
{
    if (!options.has(name))
        return true;
    const QString text = options.text(name).trimmed();
    target = Money::fromString(text);
    // A blank text is never an error; the target gets whatever Money::fromString returns for it.
    if (!target && !text.isEmpty()) {
        error = caption + u"不是有效的金额: "_s + text;
        return false;
    }
    return true;
}
