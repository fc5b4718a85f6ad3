#pragma once

#include "importing/importfields.h"

#include <QString>
#include <QStringList>

#include <optional>

// A bank file's layout saved under a name ("导入格式"): the heading line, which column holds what,
// and how the file writes signs and dates.
struct ImportFormat
{
    QString name;
    int headingLine = 0; // 0: the import finds it
    QStringList headings; // of the file it was saved from
    ColumnMapping mapping; // columns of `headings`
    SignConvention sign = SignConvention::Detect;
    DateOrder dateOrder = DateOrder::Detect;
};

// The import formats, in the file "ImportFormats.ini" of the layout folder "Cfg/". A column is kept
// by its heading, so a bank that moves its columns is still read, or by its position when it has no
// heading.
class ImportFormats
{
public:
    static inline const QString FileName = QStringLiteral("ImportFormats.ini");

    explicit ImportFormats(QString layoutFolder)
        : m_folder(std::move(layoutFolder))
    {
    }

    void save(const ImportFormat &format);
    std::optional<ImportFormat> find(const QString &name) const;
    QStringList names() const;
    // The format saved from a file with these headings; nothing when none was.
    std::optional<ImportFormat> matching(const QStringList &headings) const;

    // The format's columns found in a file's headings; nothing when a heading it names is missing.
    static std::optional<ColumnMapping> placed(const ImportFormat &format, const QStringList &headings);

private:
    QString path() const;
    QString m_folder;
};
