#pragma once

// Annotations, their kinds and the editor's tools as Qt Test data columns,
// declared once for every test of a program that uses them (unity batches
// put several test files in one unit, in an order that differs between
// compilers).
#include "editor/model/Annotation.h"
#include "editor/model/EditorTool.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Annotation)
Q_DECLARE_METATYPE(AnnotationKind)
Q_DECLARE_METATYPE(EditorTool)
