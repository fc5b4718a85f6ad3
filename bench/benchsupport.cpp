#include "benchsupport.h"

#include "store/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace Qt::StringLiterals;

BenchDatabase::BenchDatabase(const QString &folder)
{
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    const QString path = (folder.isEmpty() ? m_temporary.path() : folder) + u"/bench.mdb"_s;
    QFile::remove(path);
    TemplateSchema::writeFile(path);
    if (const auto result = m_data.ConnectDatabase(path); !result.connected)
        m_failure = result.message + u' ' + result.detail;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

void reportTime(QTextStream &out, const QString &what, double time, const QString &note)
{
    out << what.leftJustified(44) << QString::number(time, 'f', 3).rightJustified(9) << " s"
        << (note.isEmpty() ? QString() : u"  ("_s + note + u')') << '\n';
    out.flush();
}
