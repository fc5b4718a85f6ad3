#pragma once

#include "tools/notes.h"

#include <QDialog>

class DateBox;
class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTextCharFormat;
class QTextEdit;

// "资料管理": writes one note, with a rich-text body. OK stores it after the subject check; any other
// way out leaves the stored note as it was.
class NoteEditorDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditorDialog)

public:
    // Background colours offered, in menu order; the last entry, "自动", is no colour.
    struct ColourEntry
    {
        QString name;
        QColor colour;
    };
    static const QList<ColourEntry> &backgroundColours();

    NoteEditorDialog(NoteBook &book, NoteRecord note, QWidget *parent = nullptr);

    const NoteRecord &note() const { return m_note; }
    QLineEdit *subjectEdit() const { return m_subject; }
    QTextEdit *editor() const { return m_editor; }
    QLabel *statusLine() const { return m_status; }
    QComboBox *backgroundBox() const { return m_background; }

    // The toolbar's commands, by their tip text, for tests and shortcuts.
    QAction *command(const QString &tip) const;

public Q_SLOTS:
    void accept() override;

private:
    void buildToolBar(class QToolBar *bar);
    void mergeFormat(const QTextCharFormat &format);
    void followCursor();
    void updateStatus();
    void chooseFont();
    void insertPicture();

    NoteBook &m_book;
    NoteRecord m_note;
    QLineEdit *m_subject = nullptr;
    DateBox *m_date = nullptr;
    QComboBox *m_property = nullptr;
    QTextEdit *m_editor = nullptr;
    QLabel *m_status = nullptr;
    QFontComboBox *m_fontName = nullptr;
    QSpinBox *m_fontSize = nullptr;
    QComboBox *m_background = nullptr;
    QList<QAction *> m_commands;
    QAction *m_bold = nullptr;
    QAction *m_italic = nullptr;
    QAction *m_underline = nullptr;
    QAction *m_bullets = nullptr;
    QAction *m_alignLeft = nullptr;
    QAction *m_alignCenter = nullptr;
    QAction *m_alignRight = nullptr;
    bool m_following = false;
};
