#pragma once
// Add-in programs listed in the phone's context menu: key AddIns of the application key, one
// sub-key per add-in with the string values App (program file name), Path (its folder) and Name
// (the menu item's text). Other values, and values directly in AddIns, are not the phone's.
#include <string>
#include <vector>

struct AddIn {
    std::string name;  // menu text
    std::string path;  // folder, no trailing separator
    std::string app;   // file name in that folder
};

// The complete registrations in key order; a sub-key lacking a value, or with a value longer
// than its read limit (App and Name 127 bytes, Path 254), is skipped.
std::vector<AddIn> ReadAddIns();

// Starts Path/App with the single argument "Pelmora" in the folder Path, without a shell. False
// (and nothing started) unless App is a plain file name and Path an absolute folder, or when the
// program cannot be started.
bool StartAddIn(const AddIn& addIn);
