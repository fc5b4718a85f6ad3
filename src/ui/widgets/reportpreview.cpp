/*
 * A modal print-preview dialog for a report: a ReportRenderer draws the pages, a
 * QPrintPreviewWidget shows them on a printer of its own, and a text toolbar prints, saves to PDF,
 * switches zoom, steps through pages and closes. Every preview refresh sends paintRequested, which
 * re-runs the renderer. previewChanged and page steps keep the status label and the pressed zoom
 * button in step with the widget. Printing and PDF saving each use a separate QPrinter, and while
 * they run the window is held busy. Failures from the renderer are caught and shown through
 * MessageService, not passed on.
 */
#include "reportpreview.h"

#include "messageservice.h"
#include "windowhelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Creates a text action on the toolbar with the same hint as tooltip and status tip, and returns
// it so the caller can connect or group it.
QAction *addButton(QToolBar *bar, const QString &caption, const QString &hint)
{
    QAction *action = bar->addAction(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

} // namespace

ReportPreview::ReportPreview(ReportLayout layout, ListTable rows, QWidget *parent)
    : QDialog(parent)
    , m_renderer(std::move(layout), std::move(rows))
{
    setWindowTitle(u"报表预览"_s);
    // A window does not inherit its owner's font: the preview takes the font size of its screen.
    if (parent)
        setFont(parent->font());
    // Adds a maximise button and drops the context-help button.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // QPrinter is not a QObject, so it has no parent here; the destructor deletes it. Its page
    // layout comes from the renderer so the preview shows the report's own paper, orientation and
    // margins.
    m_printer = new QPrinter(QPrinter::HighResolution);
    m_printer->setPageLayout(m_renderer.pageLayout());

    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The zoom in use is shown pressed.
    m_toolBar->setStyleSheet(u"QToolButton:checked { background-color: #cfe0f7; border: 1px solid #7a9ccc;"
                             " border-radius: 2px; }"_s);
    QAction *print = addButton(m_toolBar, u"打 印"_s, u"打印报表"_s);
    QAction *pdf = addButton(m_toolBar, u"存PDF"_s, u"将报表保存为PDF文件"_s);
    m_toolBar->addSeparator();
    QAction *wholePage = addButton(m_toolBar, u"全 页"_s, u"整页预览报表"_s);
    QAction *pageWidth = addButton(m_toolBar, u"全 窗"_s, u"按窗口大小预览报表"_s);
    QAction *actualSize = addButton(m_toolBar, u"100%"_s, u"按100%比例预览报表"_s);
    // ExclusiveOptional lets no zoom button be pressed, which updateStatus relies on when the zoom
    // is none of the three.
    m_zoomGroup = new QActionGroup(this);
    m_zoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The group keeps this order, and updateStatus and setBusy reach the buttons by index 0, 1, 2
    // in it.
    for (QAction *zoom : { wholePage, pageWidth, actualSize }) {
        zoom->setCheckable(true);
        m_zoomGroup->addAction(zoom);
    }
    m_toolBar->addSeparator();
    QAction *first = addButton(m_toolBar, u"首 页"_s, u"第一页"_s);
    QAction *previous = addButton(m_toolBar, u"前 页"_s, u"前一页"_s);
    QAction *next = addButton(m_toolBar, u"后 页"_s, u"下一页"_s);
    QAction *last = addButton(m_toolBar, u"末 页"_s, u"最后一页"_s);
    m_toolBar->addSeparator();
    QAction *close = addButton(m_toolBar, u" 关 闭 "_s, u"关闭预览窗口"_s);

    m_preview = new QPrintPreviewWidget(m_printer, this);
    // The preview asks for a repaint on every refresh. A renderer failure becomes a message box
    // instead of an exception leaving the Qt slot.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        try {
            m_renderer.print(printer);
        } catch (const std::exception &failure) {
            MessageService::showError(this, failure);
        }
    });
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updateStatus);

    m_status = new QLabel(this);
    auto *statusBar = new QStatusBar(this);
    statusBar->addWidget(m_status, 1);
    statusBar->setSizeGripEnabled(false);

    auto *layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->setSpacing(0);
    layoutBox->addWidget(m_toolBar);
    layoutBox->addWidget(m_preview, 1);
    layoutBox->addWidget(statusBar);

    connect(print, &QAction::triggered, this, &ReportPreview::printReport);
    connect(pdf, &QAction::triggered, this, &ReportPreview::savePdf);
    connect(wholePage, &QAction::triggered, m_preview, &QPrintPreviewWidget::fitInView);
    connect(pageWidth, &QAction::triggered, m_preview, &QPrintPreviewWidget::fitToWidth);
    // The 100% button gives a custom zoom of exactly 1.0, which is how updateStatus recognises it.
    connect(actualSize, &QAction::triggered, this, [this] { m_preview->setZoomFactor(1.0); });
    connect(first, &QAction::triggered, this, [this] { goToPage(1); });
    // Previous and next are relative to the page the preview shows now.
    connect(previous, &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    connect(next, &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    connect(last, &QAction::triggered, this, [this] { goToPage(pageCount()); });
    connect(close, &QAction::triggered, this, &QDialog::close);

    // The first zoom is chosen before updatePreview, so the first paintRequested is rendered at
    // whole-page zoom. The size applies when the window is not maximised.
    wholePage->setChecked(true);
    m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
    m_preview->updatePreview();
    resize(900, 700);
}

ReportPreview::~ReportPreview()
{
    delete m_preview; // before the printer it paints on
    delete m_printer;
}

int ReportPreview::pageCount() const
{
    return m_preview->pageCount();
}

int ReportPreview::currentPage() const
{
    return m_preview->currentPage();
}

// Page numbers here are 1-based, as QPrintPreviewWidget counts them.
void ReportPreview::goToPage(int page)
{
    m_preview->setCurrentPage(page);
    // The preview announces a page change only when the user scrolls to it.
    updateStatus();
}

// Matches the caption exactly, spaces included, for example "打 印" or " 关 闭 ". Returns nullptr when
// no action has that caption or its widget is not a QToolButton.
QToolButton *ReportPreview::button(const QString &caption) const
{
    for (QAction *action : m_toolBar->actions()) {
        if (action->text() == caption)
            return qobject_cast<QToolButton *>(m_toolBar->widgetForAction(action));
    }
    return nullptr;
}

// With two of five pages shown, the label reads "第 2 页，共 5 页".
void ReportPreview::updateStatus()
{
    m_status->setText(u"第 %1 页，共 %2 页"_s.arg(currentPage()).arg(pageCount()));
    // The pressed zoom button follows the zoom, also when it was changed another way.
    const QList<QAction *> zooms = m_zoomGroup->actions();
    const QPrintPreviewWidget::ZoomMode mode = m_preview->zoomMode();
    zooms.at(0)->setChecked(mode == QPrintPreviewWidget::FitInView);
    zooms.at(1)->setChecked(mode == QPrintPreviewWidget::FitToWidth);
    // Only a custom zoom of 1.0 counts as 100%. Any other custom zoom leaves all three buttons
    // unpressed.
    zooms.at(2)->setChecked(mode == QPrintPreviewWidget::CustomZoom && qFuzzyCompare(m_preview->zoomFactor(), 1.0));
}

// The override cursor is stacked, so each setBusy(true) must be matched by one setBusy(false).
// printReport and savePdf do this on both the success and the failure path.
void ReportPreview::setBusy(bool busy)
{
    // While the pages go to the printer nothing else may be started from here.
    m_toolBar->setEnabled(!busy);
    for (QAction *zoom : m_zoomGroup->actions().mid(0, 2))
        zoom->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// A printer of its own, so choices made in the print dialog leave the preview's printer and pages
// unchanged. Cancelling returns before anything is marked busy.
void ReportPreview::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_renderer.pageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(u"打印"_s);
    if (dialog.exec() != QDialog::Accepted)
        return;
    setBusy(true);
    try {
        m_renderer.print(&printer);
    } catch (const std::exception &failure) {
        setBusy(false);
        MessageService::showError(this, failure);
        return;
    }
    setBusy(false);
}

// The old file is removed first, so a write that produces nothing cannot pass the size check on a
// leftover file. The inner scope destroys the printer, which finishes the file before its size is
// read. Exceptions from the renderer go to the caller.
QString ReportPreview::saveAsPdf(const QString &path)
{
    QFile::remove(path);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setCreator(MessageService::ApplicationTitle);
        printer.setDocName(m_renderer.layout().title);
        m_renderer.print(&printer);
    }
    if (QFileInfo(path).size() <= 0)
        return u"无法写入文件：%1"_s.arg(QDir::toNativeSeparators(path));
    return {};
}

// The suggested file name is the report title, or "报表" when the title is empty. An empty path
// means no file was chosen.
void ReportPreview::savePdf()
{
    const QString title = m_renderer.layout().title.isEmpty() ? u"报表"_s : m_renderer.layout().title;
    const QString path = BrowseForSaveFile(this, u"保存为PDF"_s, title, u"PDF文件(*.pdf)"_s, u".pdf"_s);
    if (path.isEmpty())
        return;
    setBusy(true);
    QString failure;
    try {
        failure = saveAsPdf(path);
    } catch (const std::exception &error) {
        // An exception's text is read as local 8-bit and reported like a write failure.
        failure = QString::fromLocal8Bit(error.what());
    }
    setBusy(false);
    if (failure.isEmpty())
        MessageService::information(this, u"已保存：%1"_s.arg(QDir::toNativeSeparators(path)));
    else
        MessageService::error(this, failure);
}

// The dialog lives on the stack, so it and its printer are destroyed when exec returns.
void ReportPreview::preview(const ReportLayout &layout, ListTable rows, QWidget *parent)
{
    ReportPreview dialog(layout, std::move(rows), parent);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}
