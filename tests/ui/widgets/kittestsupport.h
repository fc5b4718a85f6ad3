#pragma once

#include "shell/appcontext.h"
#include "testdatabase.h"
#include "widgets/datagrid.h"
#include "widgets/messageservice.h"

#include <QAction>
#include <QApplication>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <stdexcept>

// A program folder in a temporary directory with a fresh, connected database, as a screen gets it.
class TestApp
{
public:
    TestApp()
        : m_app(AppPaths::forFolder(m_dir.path(), m_dir.path()))
    {
        TestDatabase::writeTemplate(m_app.paths.databasePath());
        const auto result = m_app.data.ConnectDatabase(m_app.paths.databasePath());
        if (!result.connected)
            throw std::runtime_error(result.detail.toStdString());
    }

    AppContext &app() { return m_app; }
    Database &db() { return m_app.db(); }
    QString folder() const { return m_dir.path() + QStringLiteral("/"); }

private:
    QTemporaryDir m_dir;
    AppContext m_app;
};

// Records every message box instead of showing it, and answers questions with `answer`.
class MessageRecorder
{
public:
    explicit MessageRecorder(MessageService::Answer answer = MessageService::Answer::Yes)
        : m_answer(answer)
    {
        MessageService::setHandler([this](MessageService::Kind kind, const QString &text) {
            messages << qMakePair(kind, text);
            return kind == MessageService::Kind::Question ? m_answer : MessageService::Answer::Ok;
        });
    }
    ~MessageRecorder() { MessageService::setHandler({}); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void setAnswer(MessageService::Answer answer) { m_answer = answer; }
    QStringList texts() const
    {
        QStringList result;
        for (const auto &message : messages)
            result << message.second;
        return result;
    }

    QList<QPair<MessageService::Kind, QString>> messages;

private:
    MessageService::Answer m_answer;
};

// Runs `handle` on the next modal dialog of type T once it is shown (from a queued call, as the
// dialog's exec() loop runs it).
template <typename T> void whenModal(std::function<void(T *)> handle)
{
    auto *poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [poll, handle = std::move(handle)] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            handle(dialog);
        }
    });
    poll->start();
}

// The command of a screen by its menu or toolbar text; fails the whole run when there is none.
inline QAction *findCommand(QWidget *window, const QString &text)
{
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text || action->iconText() == text)
            return action;
    }
    qFatal("no command %s", qPrintable(text));
}

// The raw values of one field over every row of a grid, as text.
inline QStringList gridValues(DataGrid *grid, const QString &field)
{
    QStringList values;
    grid->model()->fetchAll();
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        values << grid->model()->rawValue(row, field).toString();
    return values;
}
