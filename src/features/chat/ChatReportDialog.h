#pragma once
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace halvo {

// What the user chose in the report dialog.
struct ReportChoice {
    QString reason; // the reason's key
    QString note;   // as typed, at most maxReportNote characters
};

inline constexpr int maxReportNote = 1000;

// Asks why an agent's answer is reported: one reason chip (required) and an
// optional note. None when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<ReportChoice>> askReportReason(QWidget *context);

} // namespace halvo
