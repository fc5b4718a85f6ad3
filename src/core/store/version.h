#pragma once

#include <QString>

// The program's own file version, "1.2.3.4"; there is no version resource outside Windows.
QString GetFileVersion();
// The years of the copyright line, ending with the year the program was built: "2008-2026".
QString GetCopyrightYears();
// The version shortened for the splash window and about box: 1.2.3.4 gives "1.23".
QString GetVersionLabel(const QString &fileVersion = GetFileVersion());
