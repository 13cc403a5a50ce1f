/*
 * Hands tx the English and German name of an agent type.
 */
#include "domain/Enums.h"

#include "l10n/Language.h"

namespace halvo {

QString label(AgentType type)
{
    switch (type) {
    case AgentType::chat:
        return tx("Chat agent", "Chat-Agent");
    case AgentType::assistant:
        return tx("General assistant", "Allgemeiner Assistent");
    case AgentType::coding:
        return tx("Coding agent", "Coding-Agent");
    case AgentType::research:
        return tx("Research agent", "Research-Agent");
    }
    // Reached just for a number outside the enumeration, which gets an empty string.
    return {};
}

} // namespace halvo
