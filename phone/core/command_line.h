#pragma once
// The phone's command line: options "/" or "-" followed by a letter (any case), value options
// with the value written right after the letter.
#include <functional>
#include <string>
#include <string_view>

#include "core/start_parameters.h"

// Shows a message box with the error icon; injected so that tests can count the messages.
using ErrorMessageBox = std::function<void(const std::string& text)>;

inline constexpr const char* kUnrecognizedOptionMessage = "Unrecognized Command Line Parameter.";

void ParseCommandLine(std::string_view commandLine, StartParameters& parameters, const ErrorMessageBox& showError);
// Option F: PN= lines give the number, lines holding AD set autoCall, "//" starts a comment.
// A file that cannot be opened is ignored.
void ReadOptionFile(const std::string& fileName, StartParameters& parameters);
