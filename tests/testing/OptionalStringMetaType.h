#pragma once

// std::optional<QString> as a Qt Test data column, declared once for every
// test of a program that uses it.
#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
