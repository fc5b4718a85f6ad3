#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

// Reads back what the export wrote: the parts of a .xlsx (a zip archive) and the cells of its first
// sheet, enough to check captions, numbers, dates and their number formats.
class XlsxReader
{
public:
    struct Cell
    {
        QString text; // inline or shared string, or the number as written
        bool isNumber = false;
        QString formatCode; // the cell's number format ("General" when none)
    };

    explicit XlsxReader(const QString &path);

    bool isValid() const { return m_valid; }
    QByteArray part(const QString &name) const { return m_parts.value(name); }
    // Cells of the first sheet by reference ("A1"); a missing cell reads empty.
    Cell cell(const QString &reference) const { return m_cells.value(reference); }
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }

private:
    bool readArchive(const QByteArray &zip);
    void readSheet();

    bool m_valid = false;
    QHash<QString, QByteArray> m_parts;
    QHash<QString, Cell> m_cells;
    int m_rowCount = 0;
    int m_columnCount = 0;
};
