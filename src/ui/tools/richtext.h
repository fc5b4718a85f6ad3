#pragma once

#include <QString>

class QImage;
class QTextDocument;
class QTextEdit;

// Note bodies are Qt rich text whose pictures travel inside the text as data URLs, so one column
// holds the whole note.
namespace RichText {

// Loads the HTML, making its embedded pictures available to the document first.
void setHtml(QTextDocument *document, const QString &html);
// Puts the picture into the text at the cursor.
void insertImage(QTextEdit *editor, const QImage &image);

} // namespace RichText
