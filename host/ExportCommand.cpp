#include "HostCommands.h"

#include "fs/FileSystem.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPJSONSerializer.h"
#include <cstdio>

using namespace Orvex;

int exportCommand(const HostArguments& arguments)
{
    if (arguments.size() != 2)
        return HostStore::fail(2, "usage: orvex export UID|SHORTUID FILE");
    RefPtr<KPActionDataSource> store = HostStore::open();
    if (!store)
        return HostStore::fail(1, "the action store cannot be opened");
    RefPtr<KPActionBase> object = HostStore::find(*store, arguments[0]);
    if (!object)
        return HostStore::fail(1, "no action with the uid or short uid '" + arguments[0] + "'");
    auto* action = dynamic_cast<KPAction*>(object.get());
    if (!action)
        return HostStore::fail(1, "'" + arguments[0] + "' is a folder; only actions are exported");

    // The share form: the same uid, no granted access, a question before it runs, and none of the
    // action's own variables.
    RefPtr<KPAction> copy = Value(action->clone()).asRef<KPAction>();
    copy->resetContext();
    copy->setAccessGranted(nullptr);
    copy->setPromptToLaunch(true);
    auto text = KPJSONSerializer().serializeToUTF8(Value(copy), false, {});
    if (!text || !FileSystem::writeAtomically(String::fromUTF8(arguments[1]), *text))
        return HostStore::fail(1, "unable to write '" + arguments[1] + "'");
    std::printf("Exported %s to %s\n", action->uid().utf8().c_str(), arguments[1].c_str());
    return 0;
}
