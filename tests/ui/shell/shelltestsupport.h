#pragma once

#include "shell/appcontext.h"
#include "shell/screenregistry.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// A program folder with a fresh, connected database and its own settings file, as the program has
// it after start-up.
class ShellFixture
{
public:
    ShellFixture();

    AppContext &context() { return *m_context; }
    QString folder() const { return m_dir.path() + QStringLiteral("/"); }
    QString settingsText() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppContext> m_context;
};

// Records every message box and answers questions and choices with `answer` (Yes: the first choice).
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    struct Message
    {
        MessageService::Kind kind;
        QString text;
    };
    QList<Message> messages;
    MessageService::Answer answer = MessageService::Answer::Yes;

    QStringList texts() const;
};

// Runs `act` on the next modal dialog of type Dialog once it is shown (the caller then opens it).
template<typename Dialog>
void whenDialogShown(std::function<void(Dialog *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Registers a screen for the test's lifetime (an empty factory: the screen is missing), then puts
// back what the program had registered.
class RegisteredScreen
{
public:
    RegisteredScreen(const QString &key, bool child, std::function<QWidget *(QWidget *parent)> factory);
    ~RegisteredScreen();

private:
    QString m_key;
    std::optional<ScreenEntry> m_previous;
};
