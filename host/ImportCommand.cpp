#include "HostCommands.h"

#include "model/KPActionBase.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include <cctype>
#include <cstdio>
#include <filesystem>

using namespace Orvex;

namespace {

bool isShareFileName(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& character : extension)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return extension == ".action" || extension == ".actions";
}

} // namespace

int importCommand(const HostArguments& arguments)
{
    if (arguments.size() != 1)
        return HostStore::fail(2, "usage: orvex import FILE.action|FILE.actions");
    const std::string& file = arguments[0];
    std::filesystem::path path(file);
    if (!isShareFileName(path))
        return HostStore::fail(1, "'" + file + "' is not an .action or .actions file");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return HostStore::fail(1, "no such file '" + file + "'");

    RefPtr<KPActionDataSource> store = HostStore::open();
    if (!store)
        return HostStore::fail(1, "the action store cannot be opened");
    // Each action is added beside the user's own with no granted access, a question before it runs and
    // its installation still to do; a uid or short identifier already in use is replaced, and a slot
    // already taken gives way to the first free one after it.
    RefPtr<Array> added = store->importActionsFromFile(String::fromUTF8(file));
    if (!added || !added->count())
        return HostStore::fail(1, "'" + file + "' holds no action");
    for (const Value& element : *added) {
        if (auto* object = element.as<KPActionBase>())
            std::printf("Imported %s  %s\n", object->uid().utf8().c_str(), object->displayName().utf8().c_str());
    }
    return 0;
}
