/*
 * Builds a help dialog that shows Markdown text in a text browser below a wrapping, selectable
 * note taken from DesktopPrograms.
 */
#include "manualviewer.h"

#include "shell/desktopprograms.h"

#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ManualViewer::ManualViewer(const QString &markdown, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"帮助"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The dialog deletes itself when closed, so a QPointer that holds it, such as the main
    // window's, becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *note = new QLabel(DesktopPrograms::NoPdfViewerMessage, this);
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text = new QTextBrowser(this);
    m_text->setMarkdown(markdown);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    // A stretch of 1 gives the browser all the extra height, while the note keeps its own.
    layout->addWidget(m_text, 1);
    resize(720, 640);
}
