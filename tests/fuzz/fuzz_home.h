#pragma once
// One private home (HOME and the XDG folders in a temporary folder) for the whole fuzzing process,
// made on first use and removed when the process ends, so fuzzing never touches the user's
// settings and runs beside other tests.
#include "support/private_home.h"

inline const std::filesystem::path& FuzzHome()
{
    static PrivateHome home;
    return home.root();
}
