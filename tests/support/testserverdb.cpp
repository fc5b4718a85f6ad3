// lumo_test_server_db NAME: a new empty database NAME on the test server; prints its URI.
#include "testserver.h"

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: lumo_test_server_db NAME\n", stderr);
        return 2;
    }
    try {
        std::puts(TestServer::createDatabase(QString::fromLocal8Bit(argv[1])).toUtf8().constData());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
