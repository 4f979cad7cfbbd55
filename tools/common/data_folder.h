#pragma once
// Where the programs find their data folder (images, sounds, language modules, the file-chooser
// plugin): beside the running program, so that an installed tree and a build tree both work
// wherever they are moved to.

#include <string>

namespace ks {

// $KERBSENTRY_DATA_DIR when set; else the first of <program's folder>/../share/kerbsentry
// (installed) and <program's folder>/../../share/kerbsentry (build tree) that holds the
// registration bitmap; else empty. (The installed place follows the install prefix's layout.)
std::string FindDataFolder();

// The same search from a given program folder, without the environment.
std::string FindDataFolderFrom(const std::string& programFolder);

}  // namespace ks
