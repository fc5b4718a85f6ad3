/*
 * Shared window helpers: font sizing, finding an MDI child window, file and folder choosers,
 * handing addresses to the desktop, and a one-line input box. ApplyFontSize sizes a window through
 * SetFontSize and then leaves a FontSizeOnShow filter on it, so widgets created later are resized
 * when the window shows. All three choosers are built by makeChooser. The save and open choosers
 * share one Settings pointer, held in folderMemory and set by RememberFileFolders; while it is
 * null, they open in the documents folder and nothing is remembered.
 */
#include "windowhelpers.h"

#include "messageservice.h"
#include "store/settings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

bool IsPlainEnter(const QKeyEvent *event)
{
    // Keypad Enter arrives with KeypadModifier set, so that bit is masked off before requiring no
    // other modifier; Shift+Return or Ctrl+Enter give false.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

namespace {

// Moves the widgets inside `window` that are at `from` points to `to` points; others keep theirs.
void resizeFontsWithin(QWidget *window, int from, int to)
{
    // Equal sizes would change nothing, so the walk over every descendant is skipped.
    if (from == to)
        return;
    // findChildren searches recursively, so widgets nested inside layouts and frames are reached
    // too.
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        // Only widgets still at the old size move: going from 9 to 12, a 9 pt label becomes 12 pt
        // and a 14 pt heading stays 14 pt.
        if (font.pointSize() == from) {
            font.setPointSize(to);
            widget->setFont(font);
        }
    }
}

// Widgets a window adds after ApplyFontSize, such as toolbar buttons and a grid's header, take the
// window's size when it shows.
class FontSizeOnShow final : public QObject
{
public:
    // Parented to the window, the filter is deleted with it.
    explicit FontSizeOnShow(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // On each Show, widgets still at the application's default size take the window's size;
        // with the default at 9 and the window at 12, a grid header created at 9 becomes 12.
        // Returning false lets the show go on.
        if (watched == m_window && event->type() == QEvent::Show)
            resizeFontsWithin(m_window, QApplication::font().pointSize(), m_window->font().pointSize());
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

void SetFontSize(QWidget *window, int pointSize)
{
    // The children are resized before the window's own font changes because `from` is read from
    // the window. Setting the window first would make `from` equal `to`, and the walk would do
    // nothing.
    resizeFontsWithin(window, window->font().pointSize(), pointSize);
    QFont font = window->font();
    font.setPointSize(pointSize);
    window->setFont(font);
}

void ApplyFontSize(QWidget *window, const Settings &settings)
{
    SetFontSize(window, settings.effectiveFontSize());
    window->installEventFilter(new FontSizeOnShow(window));
}

void SetDefaultFontSize(int pointSize)
{
    // Starting from the application font keeps its family and style; only the size changes.
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    QApplication::setFont(font);
}

QMdiSubWindow *FindChildWindow(QMdiArea *area, const char *className, const QString &caption, bool bringToFront)
{
    // A null area finds nothing instead of failing.
    if (!area)
        return nullptr;
    const QList<QMdiSubWindow *> windows = area->subWindowList();
    for (QMdiSubWindow *window : windows) {
        QWidget *screen = window->widget();
        // inherits() also accepts subclasses of `className`; a sub-window with no widget is
        // skipped.
        if (!screen || !screen->inherits(className))
            continue;
        // An empty caption matches any title, so the first match in subWindowList order is
        // returned.
        if (!caption.isEmpty() && window->windowTitle() != caption)
            continue;
        if (bringToFront) {
            // A minimised window is restored maximised, not to its normal size.
            if (window->isMinimized())
                window->showMaximized();
            area->setActiveSubWindow(window);
            window->raise();
            // Focus goes to the screen inside, so keys reach it straight away.
            screen->setFocus();
        }
        return window;
    }
    return nullptr;
}

namespace {

// Returns a reference to a function-local static, so RememberFileFolders can write the pointer and
// the choosers can read it.
const Settings *&folderMemory()
{
    static const Settings *settings = nullptr;
    return settings;
}

// The "类型" column of the file chooser in Chinese, which Qt's translations leave in English.
class ChineseFileTypes final : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        // A drive root is also a directory, so it is tested first.
        if (info.isRoot())
            return u"驱动器"_s;
        if (info.isDir())
            return u"文件夹"_s;
        const QString suffix = info.suffix();
        // "report.xlsx" gives "XLSX 文件"; a name with no suffix gets the plain label.
        return suffix.isEmpty() ? u"文件"_s : suffix.toUpper() + u" 文件"_s;
    }
};

// Qt's own chooser, not the desktop's: it speaks the program's language whatever the desktop's is.
std::unique_ptr<QFileDialog> makeChooser(QWidget *owner, const QString &title, const QString &folder)
{
    // One static provider outlives every dialog that holds a pointer to it.
    static ChineseFileTypes types;
    auto dialog = std::make_unique<QFileDialog>(owner, title, folder);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(&types);
    // A dialog is a window of its own: it takes the user's font size from its owner.
    if (owner)
        dialog->setFont(owner->font());
    return dialog;
}

} // namespace

void RememberFileFolders(const Settings *settings)
{
    folderMemory() = settings;
}

QString BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    const auto dialog = makeChooser(owner, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    // Separators are normalised before the slash is added: "C:/data" becomes "C:/data/", and "C:/"
    // stays as it is.
    const QString path = QDir::fromNativeSeparators(dialog->selectedFiles().constFirst());
    return path.endsWith(u'/') ? path : path + u'/';
}

QString BrowseForSaveFile(QWidget *owner, const QString &title, const QString &suggestedName, const QString &filter,
                          const QString &suffix)
{
    const Settings *memory = folderMemory();
    QString folder = memory ? memory->lastFolder(suffix) : QString();
    // A remembered folder that no longer exists falls back to the documents folder, just like one
    // never remembered.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const auto dialog = makeChooser(owner, title, folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(filter);
    // The dialog proposes the full name, suffix included.
    dialog->selectFile(suggestedName + suffix);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    QString path = dialog->selectedFiles().constFirst();
    // Compared without case, so "Report.XLSX" is not given a second suffix, while "report" becomes
    // "report.xlsx".
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    // The folder is stored only after an accepted choice, keyed by the suffix.
    if (memory)
        memory->setLastFolder(suffix, QFileInfo(path).absolutePath());
    return path;
}

QString BrowseForOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &memoryKey)
{
    const Settings *memory = folderMemory();
    QString folder = memory ? memory->lastFolder(memoryKey) : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const auto dialog = makeChooser(owner, title, folder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile lets the user accept only a file that exists.
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    const QString path = dialog->selectedFiles().constFirst();
    if (memory)
        memory->setLastFolder(memoryKey, QFileInfo(path).absolutePath());
    return path;
}

void OpenWithDesktop(QWidget *parent, const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return;
    // The failure message shows a local file as a native path, for example "C:\a b.pdf" on
    // Windows; any other address is shown as given.
    const QString target = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    MessageService::error(parent, u"无法打开：%1"_s.arg(target));
}

bool InputBox(QWidget *parent, const QString &caption, const QString &prompt, QString &text, bool masked)
{
    // The dialog lives on the stack, and its children are parented to it, so the edit can still be
    // read after exec() returns and all of them go away together.
    QDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *label = new QLabel(prompt, &dialog);
    label->setWordWrap(true);
    auto *edit = new QLineEdit(text, &dialog);
    edit->setObjectName(u"inputEdit"_s);
    edit->setMaxLength(255);
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    // The preset text is selected, so typing replaces it.
    edit->selectAll();

    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *ok = buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole);
    // As the default button, OK accepts the dialog on Enter.
    ok->setDefault(true);
    buttons->setCenterButtons(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // The edit is 164 dialog units wide: 41 average characters of the dialog's font.
    edit->setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 41);
    // Capping the label at the edit's width makes a long prompt wrap instead of widening the
    // dialog.
    label->setMaximumWidth(edit->minimumWidth());

    auto *layout = new QVBoxLayout(&dialog);
    // With zero spacing, the only gaps are the explicit 5 and 15 below.
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addSpacing(5);
    layout->addWidget(edit);
    layout->addSpacing(15);
    layout->addWidget(buttons);
    // SetFixedSize keeps the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = edit->text();
    return true;
}
