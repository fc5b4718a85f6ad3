/*
 * Turns build-time constants into the version strings shown to users, and shortens a dotted
 * version to a label.
 */
#include "version.h"

QString GetFileVersion()
{
    return QStringLiteral(LUMO_VERSION);
}

QString GetCopyrightYears()
{
    return QStringLiteral("2008-" LUMO_BUILD_YEAR);
}

QString GetVersionLabel(const QString &fileVersion)
{
    QString label = fileVersion;
    qsizetype dot = label.lastIndexOf(u'.');
    if (dot < 0)
        return label;
    label.truncate(dot);
    dot = label.lastIndexOf(u'.');
    if (dot >= 0)
        label.remove(dot, 1);
    return label;
}
