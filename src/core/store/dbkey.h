#pragma once

#include <QByteArray>

// The key that encrypts every database file of the program, the template included.
QByteArray databaseKey();
