#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QMessageBox;
class QWidget;

// Every message box of the program goes through here, so that tests can answer them instead of
// blocking on a modal window.
class MessageService
{
public:
    // The application title, the caption of every message box. It is not Qt's application display
    // name, which Linux desktops would append to every window's own caption.
    static inline const QString ApplicationTitle = QStringLiteral("卢摩信用卡管理软件");

    enum class Kind { Information, Warning, Error, Question };
    enum class Answer { Ok, Yes, No };

    // Information box with OK; used for validation messages that leave the dialog open.
    static void information(QWidget *parent, const QString &text);
    static void warning(QWidget *parent, const QString &text);
    static void error(QWidget *parent, const QString &text);
    // Confirmation with Yes and No; true only for Yes.
    static bool confirm(QWidget *parent, const QString &text);
    // A choice between two ways on, each button saying what it does; true for the first. A test's
    // handler answers Yes for the first.
    static bool choose(QWidget *parent, Kind kind, const QString &text, const QString &first, const QString &second);
    // The general error box: the failure's own message, as a warning for a row not found, a refused
    // value or a busy file (NotFound, Invalid, Conflict) and as an error for anything else.
    static void showError(QWidget *parent, const std::exception &failure);

    // Tests install a handler that records the message and gives the answer; an empty handler
    // restores the real boxes.
    using Handler = std::function<Answer(Kind kind, const QString &text)>;
    static void setHandler(Handler handler);

    // Widens a message box so that its whole caption fits the title bar.
    static void reserveCaptionRoom(QMessageBox &box);

private:
    static Answer show(QWidget *parent, Kind kind, const QString &text, const QStringList &choices = {});
};
