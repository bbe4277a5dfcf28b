#pragma once

#include "runtime/String.h"

namespace Orvex {
class ClassInfo;
class TableView;
} // namespace Orvex

// Which row kind shows which editor: choice editors by their choice type, every other editor by its exact
// class (a subclass does not inherit its parent's row). Both tables are made once per process.
namespace KPDynamicFormEditorRows {

// The cell identifier for the editor class; null for a class no row shows.
Orvex::String identifierForEditorClass(const Orvex::ClassInfo&);
Orvex::String identifierForChoiceType(int64_t choiceType);
// Registers a factory of each row kind under its identifier.
void registerCells(Orvex::TableView&);

} // namespace KPDynamicFormEditorRows
