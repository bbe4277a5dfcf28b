#include "tasks/interaction/KPTask_ChoiceStatic.h"

#include "model/KPFieldTableBuilder.h"

using namespace Orvex;

// Only "Items" edits the stored items: a second row for the same key would show one list twice.
ORVEX_DEFINE_CLASS(KPTask_ChoiceStatic,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choice Static", .taskFunctionName = "choiceStatic" });
    using Row = KPPropertyRecipe;
    table.hide({ "localInVariable" });
    table.redescribe(Row("items", "Items", KPEditors::list(35))))

