#pragma once
// A settings database found damaged is set aside and an empty one started (see registry.h); the
// user must hear of it once. Each set-aside is noted in the settings folder, and the next program
// that starts takes the notes and tells the user.
#include <string>
#include <vector>

namespace platform::reg {

// The names the damaged databases were kept under, noted since the last call in any process; each
// is answered to one caller only.
std::vector<std::string> TakeResetNotices();
// What to tell the user about one of them.
std::string ResetNoticeText(const std::string& keptAs);

namespace detail {
// Notes a database of that folder kept as keptAs.
void NoteReset(const std::string& folder, const std::string& keptAs);
}  // namespace detail

}  // namespace platform::reg
