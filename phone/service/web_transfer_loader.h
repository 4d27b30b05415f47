#pragma once
// Opens the web module in the background (after the window's first paint, ahead of the SIP
// engine's module, or at the first request at the latest).
#include "service/web_transfer.h"

using WebTransferFunction = PelmoraTransferResult (*)(const PelmoraWebTransfer*);

// Starts opening the module (the first call only); returns at once.
void StartLoadingWebTransfer();
// Waits for the module; null when it cannot be opened (every request then fails).
WebTransferFunction WebTransfer();
