#pragma once

#include "importing/bankimport.h"
#include "importing/importformats.h"

#include <QDialog>
#include <QHash>

struct AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "导入消费记录": a bank's export read into one card. The heading line found in the file (another
// may be chosen), the import format, the column mapping, the sign convention and the statement
// month for dates without a year; a preview of the file; every row's class (消费, 退款, 还款; the user
// may change it) and verdict (new, duplicate, unreadable, skipped; any row may be left out); the
// import itself with progress.
class ImportDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDialog)

public:
    static inline const QString Caption = QStringLiteral("导入消费记录");
    static constexpr int PreviewRows = 50;
    // The columns of the row list.
    enum RowColumn { LineColumn, VerdictColumn, KindColumn, DateColumn, AmountColumn, DescriptionColumn, RemarkColumn,
        ReasonColumn };

    ImportDialog(AppContext &app, qint64 cardId, QWidget *parent = nullptr);

    // Reads the file as if chosen in the file chooser.
    void openFile(const QString &path);
    void setCard(qint64 cardId);

    QTableWidget *preview() const { return m_preview; }
    QTableWidget *verdicts() const { return m_rows; }
    QComboBox *mappingBox(int role) const { return m_columns.value(role); }
    QComboBox *headingBox() const { return m_heading; }
    QComboBox *signBox() const { return m_sign; }
    QComboBox *formatBox() const { return m_format; }
    QLineEdit *statementMonthEdit() const { return m_statementMonth; }
    QLabel *summary() const { return m_summary; }
    const ImportCounts &result() const { return m_result; }

    void accept() override;

private:
    void onBrowse();
    // The heading, mapping and settings for the table as it is now: from the named format, a format
    // saved for these headings, or guessed.
    void applyFormat(const std::optional<ImportFormat> &format);
    void fillHeadingChoices();
    void fillPreview();
    void fillMapping(const ColumnMapping &mapping);
    ImportOptions currentOptions() const;
    void analyse();
    qint64 cardId() const;
    // The rows as the user left them: kinds changed, rows left out.
    QList<ImportRow> chosenRows() const;

    AppContext &m_app;
    BankImport m_import;
    BankTable m_table;
    ImportAnalysis m_analysis;
    ImportCounts m_result;
    bool m_filling = false;
    QHash<int, bool> m_included; // file line → the user's tick, where changed
    QHash<int, RowKind> m_kinds; // file line → the class the user chose

    QComboBox *m_card = nullptr;
    QLineEdit *m_file = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_heading = nullptr;
    QComboBox *m_sign = nullptr;
    QComboBox *m_dateOrder = nullptr;
    QLineEdit *m_statementMonth = nullptr;
    QLabel *m_facts = nullptr;
    QList<QComboBox *> m_columns;
    QTableWidget *m_preview = nullptr;
    QTableWidget *m_rows = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_ok = nullptr;
};
