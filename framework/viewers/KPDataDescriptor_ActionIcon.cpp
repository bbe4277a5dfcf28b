#include "viewers/KPDataDescriptor_ActionIcon.h"

#include "model/KPAppActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "fs/PathText.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ActionIcon)

const ClassInfo& KPDataDescriptor_ActionIcon::dataClass() const
{
    return KPActionIcon::staticClass();
}

String KPDataDescriptor_ActionIcon::titleForData(const Value& value)
{
    if (auto* glyph = value.as<KPCustomActionIcon>()) {
        String name = PathText::deletingPathExtension(glyph->fileName());
        int32_t dash = name.find(u'-');
        return dash >= 0 ? name.substring(dash + 1) : name;
    }
    if (auto* app = value.as<KPAppActionIcon>())
        return app->displayName();
    return {};
}

String KPDataDescriptor_ActionIcon::subTitleForData(const Value& value)
{
    auto* glyph = value.as<KPCustomActionIcon>();
    if (!glyph)
        return {};
    RefPtr<Color> foreground = glyph->foregroundColor();
    RefPtr<Color> background = glyph->backgroundColor();
    return format("%@, %@", { foreground ? UIColorExtended::hexString(*foreground) : String("Auto"),
                                background ? UIColorExtended::hexString(*background) : String("Clear") });
}

RefPtr<KPActionIcon> KPDataDescriptor_ActionIcon::actionIconForData(const Value& value)
{
    return value.asRef<KPActionIcon>();
}
