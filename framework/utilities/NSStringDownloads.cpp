#include "utilities/NSStringDownloads.h"

#include <cstdlib>

using Orvex::String;

namespace NSStringDownloads {

// STAND-IN until the action store's folders land: the documents folder under the data root
// ($ORVEX_HOME, else $XDG_DATA_HOME/orvex, else ~/.local/share/orvex); replace by the store's downloads path.
static String downloadsFolderPath()
{
    std::string root;
    if (const char* home = std::getenv("ORVEX_HOME"); home && *home)
        root = home;
    else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        root = std::string(data) + "/orvex";
    else if (const char* user = std::getenv("HOME"); user && *user)
        root = std::string(user) + "/.local/share/orvex";
    else
        root = "/tmp/orvex";
    return String(root + "/Documents/Downloads");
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
