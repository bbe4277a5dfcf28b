#include "viewers/KPDataDescriptor_Data.h"

#include "runtime/ClassBuilder.h"
#include <cstdio>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Data)

String KPDataDescriptor_Data::formatDataSize(int64_t bytes)
{
    if (!bytes)
        return {};
    float size = static_cast<float>(bytes);
    const char* unit = "B";
    if (bytes >= 524288000) {
        size /= 1073741824.0f;
        unit = "GB";
    } else if (bytes >= 512000) {
        size /= 1048576.0f;
        unit = "MB";
    } else if (bytes >= 500) {
        size /= 1024.0f;
        unit = "KB";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(size), unit);
    return String::fromUTF8(text);
}
