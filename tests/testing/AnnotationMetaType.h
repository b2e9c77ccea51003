#pragma once

// Annotation as a Qt Test data column, declared once for every test of a
// program that uses it.
#include "editor/model/Annotation.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Annotation)
