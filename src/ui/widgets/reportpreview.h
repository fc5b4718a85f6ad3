#pragma once

#include "reportrenderer.h"

#include <QDialog>

class QActionGroup;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;
class QToolButton;

// The preview window "报表预览": the pages of a report, with print, whole page, page width, 100%,
// page stepping, save as PDF and close. Opens maximised at whole-page zoom.
class ReportPreview final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportPreview)

public:
    ReportPreview(ReportLayout layout, ListTable rows, QWidget *parent = nullptr);
    ~ReportPreview() override;

    ReportRenderer &renderer() { return m_renderer; }
    int pageCount() const;
    int currentPage() const;
    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    QToolBar *toolBar() const { return m_toolBar; }
    // The toolbar button of a command, by its caption: "打 印", "全 页", "首 页", …
    QToolButton *button(const QString &caption) const;

    // Saves the report as a PDF file; the reason when it fails, empty on success.
    QString saveAsPdf(const QString &path);

    // Shows a modal preview of the rows.
    static void preview(const ReportLayout &layout, ListTable rows, QWidget *parent);

private:
    void printReport();
    void savePdf();
    void setBusy(bool busy);
    void goToPage(int page);
    void updateStatus();

    ReportRenderer m_renderer;
    QPrinter *m_printer = nullptr;
    QPrintPreviewWidget *m_preview = nullptr;
    QToolBar *m_toolBar = nullptr;
    QActionGroup *m_zoomGroup = nullptr;
    QLabel *m_status = nullptr;
};
