#include "messageservice.h"

#include "store/database.h"

#include <QGridLayout>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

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

MessageService::Answer MessageService::show(QWidget *parent, Kind kind, const QString &text, const QStringList &choices)
{
    if (installedHandler())
        return installedHandler()(kind, text);
    static const QHash<Kind, QMessageBox::Icon> icons = {{Kind::Information, QMessageBox::Information},
                                                        {Kind::Warning, QMessageBox::Warning},
                                                        {Kind::Error, QMessageBox::Critical},
                                                        {Kind::Question, QMessageBox::Question}};
    const bool question = kind == Kind::Question || !choices.isEmpty();
    QMessageBox box(icons.value(kind), ApplicationTitle, text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box.setDefaultButton(question ? QMessageBox::No : QMessageBox::Ok);
    if (choices.size() == 2) {
        box.button(QMessageBox::Yes)->setText(choices.first());
        box.button(QMessageBox::No)->setText(choices.last());
        box.setDefaultButton(QMessageBox::Yes);
    }
    reserveCaptionRoom(box);
    const int answer = box.exec();
    if (!question)
        return Answer::Ok;
    return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void MessageService::reserveCaptionRoom(QMessageBox &box)
{
    // A message box is as wide as its text; a short text would leave its caption cut in the title
    // bar, whose font and buttons take more room than the same text inside the box.
    const int needed = box.fontMetrics().horizontalAdvance(box.windowTitle()) * 5 / 4 + 120;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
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

bool MessageService::choose(QWidget *parent, Kind kind, const QString &text, const QString &first, const QString &second)
{
    return show(parent, kind, text, {first, second}) == Answer::Yes;
}

void MessageService::showError(QWidget *parent, const std::exception &failure)
{
    // A row gone, a refused value or a busy file is the user's to act on: a warning. A damaged file
    // or any other failure is an error.
    const auto *databaseError = dynamic_cast<const DatabaseError *>(&failure);
    if (!databaseError)
        error(parent, QString::fromLocal8Bit(failure.what()));
    else if (dynamic_cast<const NotFound *>(&failure) || dynamic_cast<const Invalid *>(&failure)
             || dynamic_cast<const Conflict *>(&failure))
        warning(parent, databaseError->message());
    else
        error(parent, databaseError->message());
}
