#include "mainwindow.h"

#include <QMdiArea>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(u"卢摩信用卡管理软件专业版"_s);
    setCentralWidget(new QMdiArea(this));
}
