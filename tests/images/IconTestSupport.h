#pragma once

#include "ImageStoreTestSupport.h"
#include "engine/KPActionContext.h"
#include "model/KPActionIconLoader.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPContactPhotoProvider.h"
#include <atomic>
#include <vector>

namespace ImageTest {

// An app of the fake app directory.
class FakeAppEntry final : public Object {
    ORVEX_OBJECT(FakeAppEntry, Object)
public:
    FakeAppEntry() = default;
    FakeAppEntry(String uid, String name, bool builtIn) : uid(std::move(uid)), name(std::move(name)), builtIn(builtIn)
    {
    }
    String uid;
    String name;
    bool builtIn { false };
};

class FakeAppDirectory final : public KPAppDirectoryProvider {
public:
    std::vector<RefPtr<FakeAppEntry>> builtIn;
    std::vector<RefPtr<FakeAppEntry>> userAdded;

    Value entryByUID(const String&) const override;
    std::vector<Value> mainAppDirectoryEntries() const override;
    std::vector<Value> userAppDirectoryEntries() const override;
    String uid(const Value&) const override;
    String name(const Value&) const override;
    bool isBuiltIn(const Value&) const override;
};

// A contact with a photo, and the provider that knows it (directly or in a value holder).
class FakeContact final : public Object {
    ORVEX_OBJECT(FakeContact, Object)
public:
    FakeContact() = default;
    FakeContact(String name, RefPtr<Image> photo) : name(std::move(name)), photo(std::move(photo)) { }
    String description() const override { return name; }
    String name;
    RefPtr<Image> photo;
};

class FakeContactPhotos final : public KPContactPhotoProvider {
public:
    Value contactForValue(const Value&) const override;
    RefPtr<Image> imageForContact(const Value&) const override;
};

// An action as far as contact icons can tell: an object with an "actionContext".
class FakeAction final : public Object {
    ORVEX_OBJECT(FakeAction, Object)
public:
    RefPtr<KPActionContext> actionContext() const { return context; }
    RefPtr<KPActionContext> context;
};

class CountingLoader final : public Object, public KPActionIconLoader {
    ORVEX_OBJECT(CountingLoader, Object)
public:
    RefPtr<Image> loadIcon(const KPActionIcon&) override
    {
        ++calls;
        return image;
    }
    RefPtr<Image> image;
    std::atomic<int> calls { 0 };
};

// A data-root test with the fake app directory and contact provider installed.
class IconTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    RefPtr<FakeAppDirectory> directory;
};

} // namespace ImageTest
