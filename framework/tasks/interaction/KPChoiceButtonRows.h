#pragma once

#include "model/KPFieldTableBuilder.h"

// The rows of the Choice tasks that ask with buttons (an alert or an action sheet): items are buttons,
// and nothing about lists, forms or selection is offered.
template<typename T>
void describeChoiceButtonRows(KPFieldTableBuilder<T>& table)
{
    using Row = KPPropertyRecipe;
    table.redescribe(Row("localInVariable", "Buttons", KPEditors::variable("variable", 1)));
    table.redescribe(Row("localOutVariable", "Out", KPEditors::variable("variable", 1)));
    table.redescribe(Row("items", "Buttons (Static)", KPEditors::list(35)));
    table.redescribe(Row("nameProperty", "Button Name", KPEditors::text("text", 2), Row::Advanced));
    table.hide({ "selectionIn", "presentation", "dataType", "style", "mandatory", "alwaysPrompt", "singeSelection",
        "trackUsage", "allowSearch", "searchText" });
}
