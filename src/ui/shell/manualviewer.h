#pragma once

#include <QDialog>

class QTextBrowser;

// The manual's text inside the program, for a desktop without a PDF reader: the Markdown the PDF
// is made from, with a note on what to install for the PDF.
class ManualViewer final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManualViewer)

public:
    ManualViewer(const QString &markdown, QWidget *parent = nullptr);

    QTextBrowser *text() const { return m_text; }

private:
    QTextBrowser *m_text = nullptr;
};
