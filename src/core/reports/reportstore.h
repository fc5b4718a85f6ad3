#pragma once

#include "reports/reportlayout.h"
#include "store/database.h"

#include <QDateTime>

#include <optional>
#include <vector>

// Stored layouts of a report kind and sub-kind (`ReportType` / `ReportList`): the categories, the
// layouts of a category, their details, the default mark. Every command is one transaction.
class ReportStore
{
public:
    static inline const QString DeleteQuestion = QStringLiteral("您确认删除当前记录吗?");

    struct Category
    {
        qint64 recordId = 0;
        int typeId = 0;
        int twoTypeId = 0;
        QString name;
    };

    struct Entry
    {
        qint64 reportId = 0;
        QString name;
        QDateTime addDate;
        bool isDefault = false;
        int printRowCount = 0;
        QString remark;
    };

    // A layout read from a stored row: the layout, or the reason it cannot be used.
    struct Loaded
    {
        std::optional<ReportLayout> layout;
        QString error;
    };

    explicit ReportStore(Database &db) : m_db(db) {}

    // The category rows of a kind and sub-kind; the first opening creates the one category.
    std::vector<Category> ensureCategory(int typeId, int twoTypeId, const QString &name);
    std::vector<Entry> list(int typeId, int twoTypeId);
    std::optional<Entry> entry(qint64 reportId);

    // Stores a new layout; returns its ReportID.
    static inline const QString EmptyNameMessage = QStringLiteral("报表名称不能为空，请输入！");
    // Stores a new layout under its name; a name of blanks is refused (DatabaseError, nothing stored).
    qint64 add(int typeId, int twoTypeId, const QString &name, const ReportLayout &layout);
    void saveLayout(qint64 reportId, const ReportLayout &layout);
    // Name, remark and the rows per page (0: as many as fit). The reason when refused, empty when stored.
    QString saveDetails(qint64 reportId, const QString &name, const QString &remark, int printRowCount);
    // Makes the row the only default of its category.
    void setDefault(qint64 reportId);
    void remove(qint64 reportId);

    // The stored layout with its rows per page; a document that cannot be read is refused with a
    // message naming the layout (the stored bytes are left as they are).
    Loaded load(qint64 reportId);
    // The default layout of a category; nothing when none is marked.
    std::optional<qint64> defaultId(int typeId, int twoTypeId);

private:
    Database &m_db;
};
