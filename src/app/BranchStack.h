#pragma once
#include "app/PageEntry.h"

#include <QList>
#include <QStackedWidget>
#include <QVariant>

namespace halvo {

// The page stack of one place (a shell branch, or the whole window): shows its
// top page and keeps the pages below alive with their state.
class BranchStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit BranchStack(QWidget *parent = nullptr) : QStackedWidget(parent) {}
    ~BranchStack() override;

    const QList<PageEntry> &entries() const { return _entries; }
    int depth() const { return int(_entries.size()); }
    bool isEmpty() const { return _entries.isEmpty(); }
    const PageEntry &top() const { return _entries.last(); }
    PageEntry &top() { return _entries.last(); }
    // The deepest entry showing `location`, or -1.
    int lastIndexOf(const QString &location) const;

    void push(PageEntry entry);
    // Removes the entries above the first `keep`; their pushers get `result`.
    void truncate(int keep, const QVariant &result = {});
    // Swaps the top page for `page`, keeping its pusher's wait.
    void replaceTop(const QString &location, QWidget *page);

private:
    void discard(PageEntry &entry, const QVariant &result);
    QList<PageEntry> _entries;
};

} // namespace halvo
