// Another program writing the book, for the readers' tests: it commits a bank named "已提交" (into the
// write-ahead log), then holds a transaction that adds "未提交" (as a long import would) and says
// "holding". A line on standard
// input ends it: "commit" commits, "crash" ends the process at once, closing nothing.

#include "store/datamodule.h"

#include <QCoreApplication>

#include <cstdlib>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    DataModule data;
    const auto connection = data.ConnectDatabase(QString::fromLocal8Bit(argv[1]));
    if (!connection.connected) {
        std::cerr << connection.detail.toStdString() << std::endl;
        return 1;
    }
    {
        Transaction committed(data.db());
        data.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('已提交')"_s);
        committed.commit();
    }
    Transaction holding(data.db());
    data.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('未提交')"_s);
    std::cout << "holding" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (line == "crash")
        std::_Exit(3);
    holding.commit();
    return 0;
}
