#include "utilities/NSStringDownloads.h"

#include "fs/Paths.h"

using namespace Orvex;

namespace NSStringDownloads {

// The action store's downloads folder: the documents folder's "Downloads".
static String downloadsFolderPath()
{
    return Paths::join(Paths::documentsFolder(), "Downloads");
}

String remoteFolder(const String& path)
{
    String folder = downloadsFolderPath();
    auto units = path.view();
    // The folder itself or something inside it; a sibling such as "Downloads2" is outside.
    if (!units.starts_with(folder.view()) || (units.size() > folder.length() && units[folder.length()] != u'/'))
        return {};
    std::u16string_view relative = units.substr(folder.length());
    // The relative path without its last component, as the platform deletes one.
    while (relative.size() > 1 && relative.back() == u'/')
        relative.remove_suffix(1);
    size_t slash = relative.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return String::empty();
    if (slash == 0)
        return "/";
    return String(relative.substr(0, slash));
}

} // namespace NSStringDownloads
