#pragma once

#include <QString>

// The program's own file version, "1.2.3.4"; there is no version resource outside Windows.
QString GetFileVersion();
// The version shortened for the splash window and about box: 1.2.3.4 gives "1.23".
QString GetVersionLabel(const QString &fileVersion = GetFileVersion());
