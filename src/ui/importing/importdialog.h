#pragma once

#include "importing/bankimport.h"

#include <QDialog>
#include <QSet>

struct AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "导入消费记录": a bank's export read into one card, with the column mapping, a preview of the
// file, every row's verdict (new, duplicate, unreadable) and the import itself with progress.
class ImportDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDialog)

public:
    static inline const QString Caption = QStringLiteral("导入消费记录");
    static constexpr int PreviewRows = 50;

    ImportDialog(AppContext &app, qint64 cardId, QWidget *parent = nullptr);

    // Reads the file as if chosen in the file chooser.
    void openFile(const QString &path);
    void setCard(qint64 cardId);

    QTableWidget *preview() const { return m_preview; }
    QTableWidget *verdicts() const { return m_rows; }
    QComboBox *mappingBox(int role) const { return m_columns.value(role); }
    QLabel *summary() const { return m_summary; }
    const ImportCounts &result() const { return m_result; }

    void accept() override;

private:
    void onBrowse();
    void fillMapping(const ColumnMapping &mapping);
    ColumnMapping currentMapping() const;
    void analyse();
    qint64 cardId() const;
    QString mappingName();

    AppContext &m_app;
    BankImport m_import;
    BankTable m_table;
    QList<ImportRow> m_analysed;
    ImportCounts m_result;
    bool m_filling = false;
    QSet<int> m_ticked; // file lines of the duplicates to import all the same

    QComboBox *m_card = nullptr;
    QLineEdit *m_file = nullptr;
    QLabel *m_mappingName = nullptr;
    QList<QComboBox *> m_columns;
    QTableWidget *m_preview = nullptr;
    QTableWidget *m_rows = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_ok = nullptr;
};
