#include "HostCommands.h"

#include "fs/FileSystem.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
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
    RefPtr<Data> data = FileSystem::readFile(String::fromUTF8(file));
    RefPtr<Array> objects = data ? KPActionDataSource::loadActionsFromData(data.get()) : nullptr;
    auto imported = Array::create();
    for (const Value& element : objects ? *objects : *Array::create()) {
        if (element.as<KPActionBase>())
            imported->append(element);
    }
    if (!imported->count())
        return HostStore::fail(1, "'" + file + "' holds no action");

    // Whatever the file says, an imported action has no granted access, asks before it runs and is not
    // yet installed; a uid already in the store is replaced when it is added.
    for (const Value& element : *imported) {
        RefPtr<KPActionBase> object = element.asRef<KPActionBase>();
        if (auto* action = dynamic_cast<KPAction*>(object.get())) {
            action->setAccessGranted(nullptr);
            action->setPromptToLaunch(true);
            action->setInitialized(false);
        }
        store->addAction(object, nullptr);
        std::printf("Imported %s  %s\n", object->uid().utf8().c_str(), object->displayName().utf8().c_str());
    }
    return 0;
}
