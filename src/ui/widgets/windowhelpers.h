#pragma once

class QWidget;
class Settings;

// Gives a window the user's font size: FontSize with large fonts, otherwise 9 pt.
void ApplyFontSize(QWidget *window, const Settings &settings);
