#pragma once

#include "RemindersTestSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPRemindersViewController.h"
#include "ui/NavigationController.h"
#include "ui/ScriptedPresenter.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include <gtest/gtest.h>
#include <optional>

namespace RemindersTest {

// A list screen shown from a scripted presenter's root over the list "Errands".
class ListScreenFixture : public RemindersTest {
protected:
    void SetUp() override
    {
        drainMainLoop();
        presenter = Orvex::ScriptedPresenter::create();
        Orvex::Presenter::setCurrent(presenter);
        errands = makeList("Errands");
    }
    void TearDown() override
    {
        if (screen && screen->editedReminderCell())
            screen->stopEditingReminder();
        // A prompt a test queued and never answered would hold up the next test's runs.
        KPActionPerformer::actionPerformer()->queue().takeAllQueuedActions();
        drainMainLoop();
        Orvex::Presenter::setCurrent(nullptr);
    }

    // The list's screen in a navigation controller, shown and refreshed; its rows grouped by the layout's
    // builder when one is given.
    void open(const Orvex::RefPtr<KPCalendar>& list, std::optional<int64_t> layout = std::nullopt)
    {
        screen = KPRemindersViewController::controllerForCalendar(list, dataSource());
        if (layout)
            screen->remindersViewGroupDataSource()->setCalendarLayout(*layout);
        ASSERT_TRUE(presenter->rootViewController()->presentViewController(Orvex::NavigationController::create(screen), false));
        ASSERT_TRUE(runUntil([&] { return screen->appeared() && !screen->refreshInProgress(); }));
        presenter->window()->update();
        screen->tableView().layoutIfNeeded();
    }

    Orvex::RefPtr<Orvex::ScriptedPresenter> presenter;
    Orvex::RefPtr<KPCalendar> errands;
    Orvex::RefPtr<KPRemindersViewController> screen;
};

} // namespace RemindersTest
