/*
 * Serves the main window's shortcuts as a view of a static table, so the span stays valid for the
 * whole run.
 */
#include "accelerator_table.h"

namespace {
constexpr AcceleratorEntry kMainWindow[] = {
    {QKeyCombination(Qt::ControlModifier, Qt::Key_C), 32794},  // copy
    {QKeyCombination(Qt::ControlModifier, Qt::Key_V), 32795},  // paste
};
}  // namespace

std::span<const AcceleratorEntry> LoadAccelerators(uint32_t id)
{
    if (id == 128) return kMainWindow;
    return {};
}
