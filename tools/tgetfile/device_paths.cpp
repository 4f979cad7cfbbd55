/*
 * Works on device paths purely as text, without looking at any file system. Parent and join both
 * normalise their folder first, so they accept the same loose input and agree on the result.
 */
#include "device_paths.h"

#include <QRegularExpression>

namespace tgetfile {

QString NormalDeviceFolder(const QString& folder) {
    if (!folder.startsWith(QLatin1Char('\\'))) {
        return kDeviceRoot;
    }
    QStringList kept;
    // ".." is dropped, not resolved: "\a\..\b\" becomes "\a\b".
    for (const QString& part : folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".") && part != QLatin1String("..")) {
            kept << part;
        }
    }
    return kDeviceRoot + kept.join(QLatin1Char('\\'));
}

QString ParentFolder(const QString& folder) {
    const QString normal = NormalDeviceFolder(folder);
    const qsizetype cut = normal.lastIndexOf(QLatin1Char('\\'));
    // "\a\b" is cut at 2 and gives "\a"; "\a" is cut at 0, which means the root.
    return cut <= 0 ? kDeviceRoot : normal.left(cut);
}

QString JoinDevicePath(const QString& folder, const QString& name) {
    const QString normal = NormalDeviceFolder(folder);
    // The root already ends in a backslash, so adding another would give "\\name".
    return normal == kDeviceRoot ? kDeviceRoot + name : normal + QLatin1Char('\\') + name;
}

bool MatchesFilter(const QString& name, const QString& patterns) {
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        if (trimmed == QLatin1String("*.*") || trimmed == QLatin1String("*")) {
            return true;
        }
        // A name has no separator, so the path form of the wildcard matches as on the device.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(trimmed),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch()) {
            return true;
        }
    }
    // Reached when no pattern matched, so only a blank list accepts the name.
    return patterns.trimmed().isEmpty();
}

}  // namespace tgetfile
