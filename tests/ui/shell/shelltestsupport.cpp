/*
 * Gives shell UI tests a temporary program folder whose template database is connected through a
 * new AppContext. It also records every message and answers it with a preset value, and swaps one
 * ScreenRegistry entry for the span of a test. The recorder and the registered screen undo their
 * changes in their destructors.
 */
#include "shelltestsupport.h"

#include "shell/screenregistry.h"
#include "testdatabase.h"

#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;

ShellFixture::ShellFixture()
{
    // The per-user store (LoginName) goes to a test location, never the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // If the temporary folder can't be made, throwing stops the fixture before any file is
    // written.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    const AppPaths paths = AppPaths::forFolder(m_dir.path(), m_dir.path());
    // The template is written before the context is built, so the connection below opens the
    // prepared file.
    TestDatabase::writeTemplate(paths.databasePath());
    m_context = std::make_unique<AppContext>(paths);
    const auto connection = m_context->data.ConnectDatabase(paths.databasePath());
    // The connection's own detail becomes the error, so a failing test shows the cause.
    if (!connection.connected)
        throw std::runtime_error(connection.detail.toStdString());
    m_context->autoBackFolder = paths.defaultBackupFolder();
}

QString ShellFixture::settingsText() const
{
    QFile file(m_context->paths.settingsPath());
    // Yields an empty string when the settings file can't be opened, for instance before anything
    // has saved it.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

MessageRecorder::MessageRecorder()
{
    // The handler captures `this`, so it must not outlive the recorder; the destructor clears it.
    MessageService::setHandler([this](MessageService::Kind kind, const QString &text) {
        messages.append({kind, text});
        // Only questions and choices read the answer.
        return answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    MessageService::setHandler({});
}

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const Message &message : messages)
        result << message.text;
    return result;
}

RegisteredScreen::RegisteredScreen(const QString &key, bool child, std::function<QWidget *(QWidget *parent)> factory)
    : m_key(key)
{
    auto &screens = ScreenRegistry::screens();
    // The old entry is kept so the destructor can restore it instead of deleting the key.
    if (screens.contains(key))
        m_previous = screens.value(key);
    ScreenEntry entry{child ? ScreenKind::Child : ScreenKind::Modal, {}};
    // With no factory the entry keeps an empty factory; otherwise the wrapper drops the AppContext
    // argument.
    if (factory)
        entry.factory = [factory](AppContext &, QWidget *parent) { return factory(parent); };
    screens.insert(key, entry);
}

RegisteredScreen::~RegisteredScreen()
{
    // Restores the program's own entry, or removes a key the program never had.
    if (m_previous)
        ScreenRegistry::screens().insert(m_key, *m_previous);
    else
        ScreenRegistry::screens().remove(m_key);
}
