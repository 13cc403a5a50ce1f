#pragma once
#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace halvo {

class ThemedLabel;
class AddCircleButton;

// A page's title line: the title, an optional muted subtitle under it, and an
// optional add button at the end. The heading of a branch's first page
// (PageFrame with PageTop::heading).
class PageHeading : public QWidget {
    Q_OBJECT
public:
    PageHeading(const QString &title, AddCircleButton *trailing = nullptr,
                std::optional<QString> subtitle = std::nullopt, QWidget *parent = nullptr);

    ThemedLabel *titleLabel() const { return _title; }
    ThemedLabel *subtitleLabel() const { return _subtitle; }
    AddCircleButton *trailing() const { return _trailing; }
    // Puts `button` at the end of the line, in place of the one there.
    void setTrailing(AddCircleButton *button);

private:
    QHBoxLayout *_row;
    ThemedLabel *_title;
    ThemedLabel *_subtitle = nullptr;
    AddCircleButton *_trailing = nullptr;
};

} // namespace halvo
