#pragma once
#include "application/rules/DeviceRequests.h"
#include "design/LazyRows.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>

namespace halvo {

class ThemedLabel;

// The device notes under the chips, one line each in their order. The box is
// as high as its notes up to a few lines; a longer list scrolls inside it, so
// a service that leaves thousands of requests never pushes the tasks away.
class DeviceNotesList : public LazyRows {
    Q_OBJECT
public:
    explicit DeviceNotesList(QWidget *parent = nullptr);
    ~DeviceNotesList() override;

    void setNotes(const QList<DeviceNote> &notes);
    const QList<DeviceNote> &notes() const { return _notes; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    int _noteHeight(const QString &text, int width) const;
    void _show(From from);

    QList<DeviceNote> _notes;
    // Notes repeat a handful of texts: each is measured once per width.
    std::unique_ptr<ThemedLabel> _probe;
    mutable QHash<QPair<QString, int>, int> _heights;
    struct LastHeight {
        DeviceNote note;
        int width = 0;
        int height = 0;
    };
    std::optional<LastHeight> _last;
};

} // namespace halvo
