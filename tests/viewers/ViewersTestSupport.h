#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/UITestSupport.h"
#include "viewers/KPDataDescriptorDelegate.h"
#include "viewers/KPValueEditorScreens.h"
#include <filesystem>
#include <string>
#include <vector>

// What a presenter reported, one line each: "created <description>", "edited <index> <YES|NO> <description>".
class ViewersRecordingDelegate final : public Orvex::Object, public KPDataDescriptorDelegate {
    ORVEX_OBJECT(ViewersRecordingDelegate, Orvex::Object)
public:
    ViewersRecordingDelegate() = default;
    void dataDescriptorDataCreated(KPDataDescriptor&, const Orvex::Value&) override;
    void dataDescriptorEditFinished(KPDataDescriptor&, const Orvex::Value&, uint64_t index, bool success) override;
    Orvex::RefPtr<Orvex::Array> listData() const override { return list; }

    std::vector<std::string> reports;
    std::vector<Orvex::Value> values;
    Orvex::RefPtr<Orvex::Array> list;
};

// The list editor requests and other editors asked for.
class ViewersRecordingEditorScreens final : public KPValueEditorScreens {
    ORVEX_OBJECT(ViewersRecordingEditorScreens, KPValueEditorScreens)
public:
    ViewersRecordingEditorScreens() = default;
    void editList(const KPListEditorRequest&) override;
    void editGroup(KPDataDescriptor&, KPGroup&, bool readOnly, Orvex::ViewController*) override;
    void editChoice(KPDataDescriptor&, KPChoice&, int64_t, Orvex::ViewController*) override;
    void editNamedValue(KPDataDescriptor&, KPNamedValue*, const Orvex::String& title, Orvex::ViewController*) override;

    std::vector<KPListEditorRequest> lists;
    std::vector<std::string> opened;
};

namespace ViewersTest {

// A fresh data root ($ORVEX_HOME), a scripted presenter and a recorder of the editors presenters open.
class ViewerTest : public OrvexTest::ScriptedUITest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dataRoot() const { return m_home.path(); }
    // Moves the virtual clock on and serves the main loop (tests that start a `VirtualClock`).
    static void later(double seconds);
    // The screen at the top of what the root presents (inside its navigation controller).
    Orvex::RefPtr<Orvex::ViewController> presentedScreen();
    // Writes the bytes to a file of the documents folder (where texts may name files) and answers its path.
    Orvex::String documentFile(const std::string& name, const std::string& bytes);

    OrvexTest::ScopedEnvironment m_locale { { { "TZ", "UTC" }, { "LANG", "en_US.UTF-8" }, { "LC_ALL", nullptr },
        { "LC_TIME", nullptr }, { "LANGUAGE", nullptr } } };

private:
    OrvexTest::TemporaryDirectory m_home;
    OrvexTest::ScopedEnvironment m_environment { "ORVEX_HOME", m_home.path().string() };
};

using RecordingDelegate = ::ViewersRecordingDelegate;
using RecordingEditorScreens = ::ViewersRecordingEditorScreens;

} // namespace ViewersTest
