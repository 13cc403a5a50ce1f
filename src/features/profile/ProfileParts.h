#pragma once
#include "design/TextBinding.h"

#include <QAbstractButton>
#include <QWidget>

namespace halvo {

class CompactRow;
class ThemedLabel;
class Workspace;

// The round picture of the user: a person in the primary colour on the
// primary container colour.
class PersonAvatar : public QWidget {
    Q_OBJECT
public:
    explicit PersonAvatar(int radius = 29, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {2 * _radius, 2 * _radius}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _radius;
};

// The head of the profile pages: the avatar, the name and a small caption
// under it, with an edit mark at the end when the whole head is tappable.
class ProfileHeader : public QAbstractButton {
    Q_OBJECT
public:
    ProfileHeader(bool tappable, QWidget *parent = nullptr);

    ThemedLabel *nameLabel() const { return _name; }
    ThemedLabel *captionLabel() const { return _caption; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return _tappable && rect().contains(pos); }

private:
    bool _tappable;
    ThemedLabel *_name;
    ThemedLabel *_caption;
};

// The rows of the stored appearance and language on the profile pages; a tap
// on either opens the settings page.
struct LookRows {
    CompactRow *appearance = nullptr;
    CompactRow *language = nullptr;

    static LookRows make(QWidget *page);
    void show(const Workspace &workspace) const;
};

// A rounded card in its own colour around `content`, with `margins` of room inside.
QWidget *profileCard(QWidget *content, const QString &key, const QMargins &margins = {16, 14, 16, 16});

// The big title at the top of a profile page.
ThemedLabel *profileTitle(Text title, const QString &key);

} // namespace halvo
