#pragma once
#include <QString>

#include <concepts>
#include <functional>

namespace halvo {

// A user-facing text: an English and German pair, or a function that builds it
// in the current language (for texts with numbers or names in them).
class Text {
public:
    Text(const char *english, const char *german);
    Text(QString english, QString german);
    // The same in both languages (a name, a text from outside).
    explicit Text(QString same);
    template <typename Pick>
        requires std::convertible_to<std::invoke_result_t<Pick>, QString>
    Text(Pick pick) : _pick(std::move(pick))
    {
    }

    // The text in the current language.
    QString operator()() const { return _pick(); }

private:
    std::function<QString()> _pick;
};

} // namespace halvo
