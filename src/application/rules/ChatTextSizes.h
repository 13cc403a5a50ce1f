#pragma once
#include <QList>
#include <QString>

namespace halvo {

// One choice of the chat's text size: the factor the chat multiplies into its
// message and composer text, and its label in the current language.
struct ChatTextSizeOption {
    double factor;
    QString label;
};

// The four sizes offered, smallest first: Small, Medium, Default, Large.
QList<ChatTextSizeOption> chatTextSizeOptions();

} // namespace halvo
