// The floor of a start to the login window: a bare Qt Widgets dialog with the login window's texts,
// ending as soon as it has painted. startup_bench times it beside the program.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

class FloorDialog final : public QDialog
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QDialog::paintEvent(event);
        std::_Exit(0);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FloorDialog dialog;
    dialog.setWindowTitle(u"用户登录"_s);
    auto *users = new QComboBox(&dialog);
    users->addItem(u"Admin"_s);
    auto *password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    auto *fields = new QFormLayout;
    fields->addRow(u"用户名："_s, users);
    fields->addRow(u"密  码："_s, password);
    auto *tip = new QLabel(u"系统初始密码为空，直接点击确定登录 "_s, &dialog);
    tip->setStyleSheet(u"color: red; font-weight: bold;"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(u"确定(&O)"_s, &dialog));
    buttons->addWidget(new QPushButton(u"取消(&C)"_s, &dialog));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(fields);
    layout->addWidget(tip);
    layout->addLayout(buttons);
    return dialog.exec();
}
