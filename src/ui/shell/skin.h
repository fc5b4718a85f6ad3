#pragma once

#include <QString>

class QApplication;

// The look of the whole program: the Fusion style, a light palette, the skin's style sheet compiled
// into the program, a Song-style Chinese font at 9 pt and Qt's own Chinese texts (确定, 取消, 是, 否).
namespace Skin {

void apply(QApplication &app);
// The skin's style sheet.
QString styleSheet();
// The family used for the interface: SimSun/宋体 when installed, otherwise a Noto CJK face.
QString fontFamily();

} // namespace Skin
