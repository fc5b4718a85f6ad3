#pragma once

#include <QString>

class QKeyEvent;
class QMdiArea;
class QUrl;
class QMdiSubWindow;
class QWidget;
class Settings;

// Return or the keypad's Enter, with no modifier other than the keypad's own.
bool IsPlainEnter(const QKeyEvent *event);

// Sets a window's font size, and that of every widget inside it still at the window's old size
// (a widget sized on purpose, a bigger title, keeps its own). Under the style sheet Qt does not
// carry a font change down to widgets that exist already.
void SetFontSize(QWidget *window, int pointSize);

// Gives a window the user's font size: FontSize with large fonts, otherwise 9 pt.
void ApplyFontSize(QWidget *window, const Settings &settings);

// Windows made from now on without a font size of their own (message boxes, file choosers, pop-up
// menus, tooltips) take this one.
void SetDefaultFontSize(int pointSize);

// The frame's child window whose screen is of class `className` (and has exactly `caption` as its
// title when one is given), brought to the front when asked; null when there is none. Screens that
// keep one instance call it before creating a new window.
QMdiSubWindow *FindChildWindow(QMdiArea *area, const char *className, const QString &caption = {},
                               bool bringToFront = true);
template<typename Screen>
QMdiSubWindow *FindChildWindow(QMdiArea *area, const QString &caption = {}, bool bringToFront = true)
{
    return FindChildWindow(area, Screen::staticMetaObject.className(), caption, bringToFront);
}

// The folder chooser with `title` as its prompt: the chosen folder ending with "/", or empty when
// cancelled.
QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder = {});

// File choosers open in the folder last used for their kind of file, kept in these settings (the
// program's, set once at start-up; none: the documents folder).
void RememberFileFolders(const Settings *settings);

// The save-file chooser, opened in the folder last used for files ending in `suffix` (".xlsx"; at
// first the user's documents folder) on `suggestedName` + `suffix` with `filter`
// ("Excel文件(*.xlsx)"): the chosen path, ending with the suffix, or empty when cancelled.
QString BrowseForSaveFile(QWidget *owner, const QString &title, const QString &suggestedName, const QString &filter,
                          const QString &suffix);

// The open-file chooser, in the folder last used for files of `memoryKey` (".csv"): the chosen
// path, or empty when cancelled.
QString BrowseForOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &memoryKey);

// Hands a file or web address to the desktop's own program for it (viewer, browser, mail); tells
// the user through MessageService when none could take it.
void OpenWithDesktop(QWidget *parent, const QUrl &url);

// A one-line input box with "确定" and "取消": true and the typed text (at most 255 characters) in
// `text` when confirmed; `text` is left as it was otherwise. `masked` shows "*" for each character.
bool InputBox(QWidget *parent, const QString &caption, const QString &prompt, QString &text, bool masked = false);
