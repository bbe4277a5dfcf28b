#pragma once

#include "LinksTestSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include <gtest/gtest.h>
#include <vector>

namespace LinksTest {

// A host support that can open every link (unless told otherwise) and records what it is handed.
class RecordingSupport final : public KPOrvexSupport {
public:
    bool canOpenURL(const Orvex::URL*) const override { return canOpen; }
    bool openURL(const Orvex::URL* url) override
    {
        opened.push_back(url->absoluteString());
        return true;
    }
    bool handleOpenURL(const Orvex::URL* url) override
    {
        handled.push_back(url->absoluteString());
        return true;
    }
    void installActions(const Orvex::Array& actions, const Orvex::Dictionary* variables) override
    {
        installed.push_back(actions.copy());
        installedVariables = variables ? variables->copy() : nullptr;
    }
    void installAction(const Orvex::RefPtr<KPAction>& action, const Orvex::Dictionary*, bool, bool perform) override
    {
        installedOne.push_back({ action, perform });
    }

    bool canOpen { true };
    std::vector<Orvex::String> opened;
    std::vector<Orvex::String> handled;
    std::vector<Orvex::RefPtr<Orvex::Array>> installed;
    Orvex::RefPtr<Orvex::Dictionary> installedVariables;
    std::vector<std::pair<Orvex::RefPtr<KPAction>, bool>> installedOne;
};

// A fresh data root, a performer whose queue runs nothing unless activated, a scripted presenter and a
// recording host support.
class RouterTest : public ::testing::Test {
public:
    RouterTest()
    {
        Orvex::Presenter::setCurrent(m_presenter);
        KPOrvexSupport::setOrvexSupport(m_support);
    }
    ~RouterTest() override
    {
        m_performer->setActive(false);
        while (Orvex::RunLoop::main().runOnce()) { }
        Orvex::Presenter::setCurrent(nullptr);
        KPOrvexSupport::setOrvexSupport(nullptr);
    }

    // Hands the link to the router as the queue does (flag set, main thread) and serves the main loop
    // until the route has released the flag and every answer queued for the presenter has been used.
    void route(const Orvex::String& link)
    {
        auto url = Orvex::URL::create(link);
        ASSERT_TRUE(url) << link.utf8();
        m_performer->queue().setPerformInProgress(true);
        m_performer->performActionForURL(url);
        EXPECT_TRUE(Orvex::RunLoop::main().runUntil(
            [&] { return !m_performer->queue().performInProgress() && !m_presenter->pendingAnswerCount(); },
            std::chrono::seconds(5)))
            << "the route of " << link.utf8() << " kept the queue waiting";
        while (Orvex::RunLoop::main().runOnce()) { }
    }

    Orvex::RefPtr<KPAction> addAction(const char* uid, const char* shortUID, const char* name)
    {
        auto action = KPAction::actionWithUid(uid, name, nullptr, 0);
        action->setShortUID(shortUID);
        KPActionDataSource::dataSource()->addAction(action, nullptr);
        return action;
    }

    // The requests queued so far, taken out of the queue.
    std::vector<Orvex::RefPtr<KPActionPerformerQueueEntry>> queued() { return m_performer->queue().takeAllQueuedActions(); }

    Orvex::String lastAlertMessage() const
    {
        auto alert = m_presenter->lastAlert();
        return alert ? alert->message() : Orvex::String();
    }

protected:
    LinksTest::DataRoot m_root;
    Orvex::RefPtr<Orvex::ScriptedPresenter> m_presenter = Orvex::ScriptedPresenter::create();
    Orvex::RefPtr<RecordingSupport> m_support = Orvex::make<RecordingSupport>();
    Orvex::RefPtr<KPActionPerformer> m_performer = Orvex::make<KPActionPerformer>();
};

} // namespace LinksTest
