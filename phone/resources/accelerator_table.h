#pragma once
// The program's accelerator tables by resource number. They are never translated.
#include <QKeyCombination>

#include <cstdint>
#include <span>

struct AcceleratorEntry {
    QKeyCombination keys;
    uint32_t command;  // the command identifier the keys give
};

// Table 128 is the main window's (copy and paste); empty for an unknown number.
std::span<const AcceleratorEntry> LoadAccelerators(uint32_t id);
