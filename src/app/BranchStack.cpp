/*
 * Keeps the list of entries in step with the stacked widgets and answers whoever waits for a page
 * once that page goes. truncate and replaceTop pass what they remove to discard, which retires the
 * widget and finishes the wait, if there is one. An entry may have no page; it then counts towards
 * the depth but shows nothing.
 */
#include "app/BranchStack.h"

#include "design/OverlayCompletion.h"

namespace halvo {

BranchStack::~BranchStack()
{
    // Whoever still waits for a page of this stack learns that it went away.
    for (PageEntry &entry : _entries)
        if (entry.completion)
            entry.completion->finish({});
}

int BranchStack::lastIndexOf(const QString &location) const
{
    for (int i = depth() - 1; i >= 0; --i)
        if (_entries[i].location == location)
            return i;
    return -1;
}

void BranchStack::push(PageEntry entry)
{
    if (entry.page) {
        addWidget(entry.page);
        setCurrentWidget(entry.page);
    }
    _entries.append(std::move(entry));
}

void BranchStack::truncate(int keep, const QVariant &result)
{
    // With depth 3 and keep 1, two entries go, the top one first; a negative keep empties the
    // stack.
    while (depth() > qMax(keep, 0)) {
        PageEntry entry = _entries.takeLast();
        discard(entry, result);
    }
    if (!_entries.isEmpty() && _entries.last().page)
        setCurrentWidget(_entries.last().page);
}

void BranchStack::replaceTop(const QString &location, QWidget *page)
{
    if (_entries.isEmpty()) {
        push({location, page, nullptr});
        return;
    }
    PageEntry &entry = _entries.last();
    // The copy carries no completion, so discard retires the old page without ending the wait that
    // stays with the entry.
    PageEntry old{entry.location, entry.page, nullptr};
    entry.location = location;
    entry.page = page;
    addWidget(page);
    setCurrentWidget(page);
    discard(old, {});
}

void BranchStack::discard(PageEntry &entry, const QVariant &result)
{
    if (entry.page) {
        removeWidget(entry.page);
        entry.page->hide();
        // A page often pops itself from its own click handler: let that return first.
        entry.page->deleteLater();
    }
    if (entry.completion)
        entry.completion->finish(result);
}

} // namespace halvo
