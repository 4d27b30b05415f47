# Writes the menu entry at install time, when the prefix is known (also one given to
# `cmake --install --prefix`): Exec names the program by its full path, so links open the phone
# whatever PATH holds. Expects entry_template, bin_dir and data_dir.
if(IS_ABSOLUTE "${bin_dir}")
  set(program "${bin_dir}/vellicor")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${bin_dir}/vellicor")
endif()
# A quoted argument of the desktop entry format: ", `, $ and \ escaped with a backslash, and every
# backslash doubled once more for the string value.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
file(READ "${entry_template}" entry)
string(REPLACE "@VELLICOR_EXEC@" "\"${quoted}\"" entry "${entry}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${data_dir}/applications/vellicor.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
