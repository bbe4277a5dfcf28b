#include "HostCommands.h"

#include "model/KPActionBase.h"
#include "model/KPActionDataSource.h"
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
    // A share file: the action without its own variables or granted access (a folder: its children).
    if (!store->exportAction(object->uid(), String::fromUTF8(arguments[1])))
        return HostStore::fail(1, "unable to write '" + arguments[1] + "'");
    std::printf("Exported %s to %s\n", object->uid().utf8().c_str(), arguments[1].c_str());
    return 0;
}
