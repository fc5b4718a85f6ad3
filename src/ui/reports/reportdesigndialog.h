#pragma once

#include "reportdesigner.h"
#include "reports/reportstore.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class QTreeWidget;

// What the design screen designs for: the report object of the screen that prints (it holds one
// layout at a time and keeps the one last loaded), its rows for the live page and its fields.
struct ReportTarget
{
    ReportLayout *held = nullptr;
    ReportLayout builtIn;
    QList<ReportDesigner::Field> fields;
    ReportDesigner::RowSource rows;
};

// "报表设计": the stored layouts of one report kind and sub-kind; add, delete, design, details and the
// default mark. Each command is stored at once through the report store.
class ReportDesignDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportDesignDialog)

public:
    ReportDesignDialog(Database &db, int typeId, int twoTypeId, const QString &typeName, ReportTarget target,
        QWidget *parent = nullptr);

    // Tests run the designer and the details dialog through these instead of showing them.
    static inline std::function<void(ReportDesigner &)> designerRunner;
    static inline std::function<bool(QDialog &)> detailsRunner;

    void addReport();
    void deleteReport();
    void editLayout();
    void editDetails();
    void makeDefault();

    QTreeWidget *tree() const { return m_tree; }
    QTableWidget *grid() const { return m_grid; }
    qint64 selectedId() const;
    void selectReport(qint64 reportId);
    QList<QAction *> commands() const { return m_commands; }

private:
    void reload();
    void runDesigner(const QString &caption);

    Database &m_db;
    ReportStore m_store;
    int m_typeId;
    int m_twoTypeId;
    ReportTarget m_target;
    ReportLayout m_ownLayout; // used when the caller holds no report object
    QTreeWidget *m_tree = nullptr;
    QTableWidget *m_grid = nullptr;
    QList<QAction *> m_commands;
};

// "报表详细": name, remark and the rows per page of one stored layout.
class ReportDetailDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportDetailDialog)

public:
    ReportDetailDialog(ReportStore &store, const ReportStore::Entry &entry, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *remarkField() const { return m_remark; }
    QSpinBox *rowCountField() const { return m_rowCount; }
    void accept() override;

private:
    ReportStore &m_store;
    qint64 m_reportId;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QSpinBox *m_rowCount = nullptr;
};
