#pragma once
// The pop-up fetch (task=GA): the server's clock and the pop-ups it offers, merged into the store;
// then WM_SHOW_POPUP with moment 1.
#include <string>

class PopupStore;
class ServiceClient;
class ServiceRequest;

void PopupsSession(ServiceClient& client);

// Reads POPUPCONTROL and its POPUP= tags from an answer into store; false without a clock.
bool ReadPopupAnswer(const ServiceRequest& answer, PopupStore& store, long localNow);

// The address a pop-up opens: its name when that is an http(s) address, else a page of the
// server; empty for a name beginning with "http" that is no such address.
std::string PopupAddress(const std::string& name, const std::string& server);
