#pragma once

#include "reports/listquery.h"
#include "reports/reportlayout.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class PagePreview;

// The layout designer: page, title, header and footer, the table's columns, with a live first page
// over the rows it is given and undo/redo of every edit. Layouts live in the database, so it neither
// opens nor writes files; the caller takes layout() when it closes.
class ReportDesigner final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportDesigner)

public:
    struct Field
    {
        QString field;
        QString caption;
    };
    using RowSource = std::function<ListTable(const QStringList &fields)>;

    ReportDesigner(const QString &caption, ReportLayout layout, QList<Field> fields, RowSource rows,
        QWidget *parent = nullptr);

    const ReportLayout &layout() const { return m_history.at(m_position); }

    // Edits as the controls make them; each is one step of undo.
    void apply(const std::function<void(ReportLayout &)> &edit);
    void addColumn(const QString &field);
    void removeColumn(int index);
    void moveColumn(int from, int to);
    void setColumnWidth(int index, double widthMm);
    void undo();
    void redo();
    bool canUndo() const { return m_position > 0; }
    bool canRedo() const { return m_position + 1 < int(m_history.size()); }

    int currentColumn() const;
    void selectColumn(int index);
    QListWidget *columnList() const { return m_columns; }
    PagePreview *pagePreview() const { return m_preview; }

private:
    QWidget *buildPagePanel();
    QWidget *buildTextPanel();
    QWidget *buildColumnPanel();
    void showLayout();
    void showColumn();
    void commitColumnsOrder();
    QString captionOf(const QString &field) const;

    QList<Field> m_fields;
    RowSource m_rows;
    std::vector<ReportLayout> m_history;
    int m_position = 0;
    bool m_showing = false;

    QComboBox *m_paper = nullptr;
    QComboBox *m_orientation = nullptr;
    QDoubleSpinBox *m_margins[4] = {};
    QLineEdit *m_title = nullptr;
    QDoubleSpinBox *m_titleSize = nullptr;
    QCheckBox *m_titleBold = nullptr;
    QDoubleSpinBox *m_bodySize = nullptr;
    QLineEdit *m_header = nullptr;
    QLineEdit *m_footer = nullptr;
    QPointer<QLineEdit> m_tokenTarget; // where 插入页码 and the like insert
    QListWidget *m_columns = nullptr;
    QComboBox *m_newField = nullptr;
    QLineEdit *m_caption = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QComboBox *m_align = nullptr;
    QComboBox *m_format = nullptr;
    QCheckBox *m_wrap = nullptr;
    QDoubleSpinBox *m_cellSize = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_redo = nullptr;
    PagePreview *m_preview = nullptr;
};

// The first page as it prints; a column's right edge can be dragged to change its width.
class PagePreview final : public QWidget
{
    Q_OBJECT

public:
    explicit PagePreview(QWidget *parent = nullptr);

    void show(const ReportLayout &layout, const ListTable &rows);
    const QImage &image() const { return m_image; }
    QSize sizeHint() const override { return { 420, 594 }; }

Q_SIGNALS:
    void columnResized(int column, double widthMm);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF pageRect() const;
    int edgeAt(double x) const;

    static constexpr int Dpi = 96;
    QImage m_image;
    std::vector<double> m_edges; // image pixels
    std::vector<double> m_widthsMm;
    double m_pixelsPerMm = Dpi / 25.4;
    int m_dragColumn = -1;
    double m_dragStart = 0;
};
