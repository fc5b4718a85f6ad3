#include "messageservice.h"

#include "store/database.h"

#include <QMessageBox>

namespace {

MessageService::Handler &installedHandler()
{
    static MessageService::Handler handler;
    return handler;
}

} // namespace

void MessageService::setHandler(Handler handler)
{
    installedHandler() = std::move(handler);
}

MessageService::Answer MessageService::show(QWidget *parent, Kind kind, const QString &text)
{
    if (installedHandler())
        return installedHandler()(kind, text);
    const QString &title = ApplicationTitle;
    switch (kind) {
    case Kind::Information:
        QMessageBox::information(parent, title, text);
        return Answer::Ok;
    case Kind::Warning:
        QMessageBox::warning(parent, title, text);
        return Answer::Ok;
    case Kind::Error:
        QMessageBox::critical(parent, title, text);
        return Answer::Ok;
    case Kind::Question:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                        == QMessageBox::Yes
                ? Answer::Yes
                : Answer::No;
    }
    return Answer::Ok;
}

void MessageService::information(QWidget *parent, const QString &text)
{
    show(parent, Kind::Information, text);
}

void MessageService::warning(QWidget *parent, const QString &text)
{
    show(parent, Kind::Warning, text);
}

void MessageService::error(QWidget *parent, const QString &text)
{
    show(parent, Kind::Error, text);
}

bool MessageService::confirm(QWidget *parent, const QString &text)
{
    return show(parent, Kind::Question, text) == Answer::Yes;
}

void MessageService::showError(QWidget *parent, const std::exception &failure)
{
    if (const auto *databaseError = dynamic_cast<const DatabaseError *>(&failure))
        error(parent, databaseError->message());
    else
        error(parent, QString::fromLocal8Bit(failure.what()));
}
