#pragma once
#include <QList>
#include <QString>

#include <optional>

namespace halvo {

// One choice of how often an event or alarm comes back.
struct PlannerRepeat {
    std::optional<QString> key; // none: once
    QString label; // in the current language
};

// The repeat choices in the order they are offered, labelled in the current
// language (so read it again after a language change).
QList<PlannerRepeat> plannerRepeats();

} // namespace halvo
