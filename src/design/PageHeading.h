#pragma once
#include <QWidget>
#include <optional>

namespace halvo {

class ThemedLabel;
class AddCircleButton;

// A page's title line: the title, an optional muted subtitle under it, and an
// optional add button at the end.
class PageHeading : public QWidget {
    Q_OBJECT
public:
    PageHeading(const QString &title, AddCircleButton *trailing = nullptr,
                std::optional<QString> subtitle = std::nullopt, QWidget *parent = nullptr);

    ThemedLabel *titleLabel() const { return _title; }
    ThemedLabel *subtitleLabel() const { return _subtitle; }
    AddCircleButton *trailing() const { return _trailing; }

private:
    ThemedLabel *_title;
    ThemedLabel *_subtitle = nullptr;
    AddCircleButton *_trailing;
};

} // namespace halvo
