#pragma once

#include "model/KPAppDirectoryProvider.h"

// The app directory as the model reaches it: every question goes to the process's current
// `KPAppDirectory`, so a released directory is followed by the fresh one.
class KPAppDirectoryLookup final : public KPAppDirectoryProvider {
public:
    Orvex::Value entryByUID(const Orvex::String&) const override;
    Orvex::Value entryByURLScheme(const Orvex::String&) const override;
    std::vector<Orvex::Value> mainAppDirectoryEntries() const override;
    std::vector<Orvex::Value> userAppDirectoryEntries() const override;
    Orvex::String uid(const Orvex::Value&) const override;
    Orvex::String name(const Orvex::Value&) const override;
    bool isBuiltIn(const Orvex::Value&) const override;
};
