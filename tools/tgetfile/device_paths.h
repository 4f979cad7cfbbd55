#pragma once
// Device paths as the chooser walks them: rooted at "\", backslashes, no trailing backslash
// except for the root itself, and no way above the root.

#include <QString>
#include <QStringList>

namespace tgetfile {

inline const QString kDeviceRoot = QStringLiteral("\\");

// A folder as given by a caller: "" and anything not starting with "\" become the root; a
// trailing backslash goes; "." and ".." elements are dropped, so nothing leads out of the root.
QString NormalDeviceFolder(const QString& folder);
// The folder above; the root for the root.
QString ParentFolder(const QString& folder);
// folder\name.
QString JoinDevicePath(const QString& folder, const QString& name);
// Whether name matches one of the filter's patterns ("*.wav;*.mp3"), without regard to case.
bool MatchesFilter(const QString& name, const QString& patterns);

}  // namespace tgetfile
