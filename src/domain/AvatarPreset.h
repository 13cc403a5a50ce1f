#pragma once
#include "domain/AvatarDesign.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace halvo {

class JsonWriter;

void writeAvatarDesignJson(JsonWriter &writer, const AvatarDesign &design);
// Throws WorkspaceFormatException unless all five values are present and valid.
AvatarDesign avatarDesignFromJson(const QJsonObject &object, const QString &path = QStringLiteral("avatarDesign"));

// A named robot face. Presets whose id begins with "builtin:" come with the app
// and cannot be deleted.
struct AvatarPreset {
    QString id;
    QString name;
    AvatarDesign design;

    bool builtIn() const { return id.startsWith(QLatin1String("builtin:")); }

    void writeJson(JsonWriter &writer) const;
    static AvatarPreset fromJson(const QJsonObject &object, const QString &path = QStringLiteral("avatarPreset"));
};

// Emma, Atlas, Nova and Sage, each on its own base robot.
const QList<AvatarPreset> &builtInAvatarPresets();

} // namespace halvo
