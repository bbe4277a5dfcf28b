#include "HostCommands.h"

#include "model/KPActionBase.h"
#include "model/KPActionDataSource.h"
#include <cstdio>

using namespace Orvex;

int exportCommand(const HostArguments& arguments)
{
    if (arguments.size() != 2)
        return HostStore::fail(2, "usage: orvex export UID|SHORTUID FILE");
    auto [store, object, status] = HostStore::openAndFind(arguments[0]);
    if (status)
        return status;
    // A share file: the action without its own variables or granted access (a folder: its children).
    if (!store->exportAction(object->uid(), String::fromUTF8(arguments[1])))
        return HostStore::fail(1, "unable to write '" + arguments[1] + "'");
    std::printf("Exported %s to %s\n", object->uid().utf8().c_str(), arguments[1].c_str());
    return 0;
}
