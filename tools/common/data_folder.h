#pragma once
// Where the programs find their data folder (images, sounds, language modules, the file-chooser
// plugin): beside the running program, so that an installed tree and a build tree both work
// wherever they are moved to.

#include <string>

namespace ks {

class HostFileSystem;

// $KERBSENTRY_DATA_DIR when set; else the first of <program's folder>/../share/kerbsentry
// (installed) and <program's folder>/../../share/kerbsentry (build tree) that holds the
// registration bitmap; else empty. (The installed place follows the install prefix's layout.)
std::string FindDataFolder();

// The same search from a given program folder, without the environment.
std::string FindDataFolderFrom(const std::string& programFolder);

// The file-chooser plugin of an installed tree, which keeps it under lib/ apart from the data
// folder (<program's folder>/../lib/kerbsentry/tgetfile.so); empty when there is none.
std::string FindInstalledPluginFrom(const std::string& programFolder);

// ConfigureDeviceRoot with the data folder found above as the program folder. In an installed
// tree the plugin from lib/ stands in the program folder, where the program looks for it,
// unless $KERBSENTRY_DATA_DIR chose the folder.
HostFileSystem& ConfigureProgramFolder(const std::string& deviceRoot);

}  // namespace ks
