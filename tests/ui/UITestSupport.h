#pragma once

#include "loop/RunLoop.h"
#include "runtime/Clock.h"
#include "ui/ScriptedPresenter.h"
#include "ui/ViewController.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace OrvexTest {

// Installs a scripted presenter for the test and leaves the main loop empty behind it.
class ScriptedUITest : public testing::Test {
protected:
    void SetUp() override
    {
        drain();
        presenter = Orvex::ScriptedPresenter::create();
        Orvex::Presenter::setCurrent(presenter);
    }
    void TearDown() override
    {
        drain();
        Orvex::Presenter::setCurrent(nullptr);
    }
    static void drain()
    {
        while (Orvex::RunLoop::main().runOnce()) { }
    }
    // Serves the main loop until the condition holds; false after five seconds.
    template<typename Condition> static bool runUntil(Condition condition)
    {
        return Orvex::RunLoop::main().runUntil(condition, std::chrono::seconds(5));
    }
    Orvex::ViewController& root() { return *presenter->rootViewController(); }

    Orvex::RefPtr<Orvex::ScriptedPresenter> presenter;
};

// The same on the virtual clock, which `later` moves on before it serves the main loop.
class VirtualTimeUITest : public ScriptedUITest {
protected:
    void SetUp() override
    {
        ScriptedUITest::SetUp();
        Orvex::Clock::useVirtualTime(Orvex::Date(0));
    }
    void TearDown() override
    {
        ScriptedUITest::TearDown();
        Orvex::Clock::useSystemTime();
    }
    void later(double seconds)
    {
        Orvex::Clock::advance(std::chrono::duration<double>(seconds));
        drain();
    }
};

// A controller that records its appearance callbacks as "<name> will appear" and so on.
class RecordingController final : public Orvex::ViewController {
public:
    RecordingController(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) { }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " will appear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " did appear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " will disappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " did disappear"); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

} // namespace OrvexTest
