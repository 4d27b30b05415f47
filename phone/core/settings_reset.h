#pragma once
// Telling the user, once, that the settings were reset because their database was damaged.
#include <string>

class QWidget;

// One message box per damaged settings file noted since the last start of either program, naming
// where it was kept; answers how many were shown.
int TellOfSettingsReset(QWidget* parent, const std::string& title);
