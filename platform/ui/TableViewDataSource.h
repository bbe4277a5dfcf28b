#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include "ui/IndexPath.h"
#include <vector>

namespace Orvex {

class TableView;
class TableViewCell;

// Where a table gets its sections, rows and cells ("UITableViewDataSource"); the optional methods
// have the platform's defaults.
class TableViewDataSource {
public:
    enum class EditingStyle : uint8_t { None, Delete, Insert };

    virtual ~TableViewDataSource() = default;
    virtual size_t numberOfSections(TableView&) { return 1; }
    virtual size_t numberOfRowsInSection(TableView&, size_t section) = 0;
    virtual RefPtr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) = 0;
    // Null for no header.
    virtual String titleForHeaderInSection(TableView&, size_t) { return {}; }
    virtual std::vector<String> sectionIndexTitles(TableView&) { return {}; }
    virtual size_t sectionForSectionIndexTitle(TableView&, const String&, size_t index) { return index; }
    virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void commitEditingStyle(TableView&, EditingStyle, IndexPath) { }
    virtual bool canMoveRowAtIndexPath(TableView&, IndexPath) { return false; }
    virtual void moveRowAtIndexPath(TableView&, IndexPath, IndexPath) { }
};

} // namespace Orvex
