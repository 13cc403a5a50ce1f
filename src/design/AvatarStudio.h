#pragma once
#include "domain/AvatarPreset.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QCoroTask>

#include <optional>

class QWidget;

namespace halvo {

struct RouteMatch;

// The two query parameters that the avatar library and editor share: the
// agent the studio works for, and pick mode (a template is chosen for a new
// agent). Pick counts only for the exact text "true".
struct StudioQuery {
    std::optional<QString> agentId;
    bool pick = false;

    static StudioQuery from(const RouteMatch &match);
};

// "/avatars", with the query when it has one.
QString avatarLibraryLocation(const StudioQuery &query);
// "/avatars/new", or "/avatars/<id>/edit" with the id encoded as one path
// segment; with the query when it has one.
QString avatarEditorLocation(const std::optional<QString> &presetId, const StudioQuery &query);

// A studio page hands its template to the page below it as the pop result.
QVariant presetResult(const AvatarPreset &preset);
std::optional<AvatarPreset> presetFromResult(const QVariant &result);

// Pushes a studio location above `from` and waits for the template it hands
// back; none when the page was left without one (or `from` has no router).
QCoro::Task<std::optional<AvatarPreset>> pushStudioPage(QWidget *from, QString location);

// The name of a base robot as the studio shows it ("Emma", "Atlas", ...).
QString avatarKindTitle(AvatarKind kind);

} // namespace halvo

Q_DECLARE_METATYPE(halvo::AvatarPreset)
