#pragma once
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

// Types of test data columns that several test files use; declared once here,
// since one file declaring them after another in the same unit fails to compile.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QUrl>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<qint64>)
