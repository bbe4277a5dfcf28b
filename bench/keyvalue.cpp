// Key-value reading through declared properties: one key, and a key path of three steps.
// Targets: under 50 ns for a key, under 200 ns for the path.

#include "runtime/ClassBuilder.h"
#include <benchmark/benchmark.h>

using namespace Orvex;

namespace {

class BenchPerson final : public Object {
    ORVEX_OBJECT(BenchPerson, Object)
public:
    String name() const { return m_name; }
    void setName(String name) { m_name = std::move(name); }
    int32_t age() const { return m_age; }
    void setAge(int32_t age) { m_age = age; }
    RefPtr<BenchPerson> partner() const { return m_partner; }
    void setPartner(RefPtr<BenchPerson> partner) { m_partner = std::move(partner); }

private:
    String m_name { "Ada" };
    int32_t m_age { 36 };
    RefPtr<BenchPerson> m_partner;
};

} // namespace

ORVEX_DEFINE_CLASS(BenchPerson, b.property<&BenchPerson::name, &BenchPerson::setName>("name");
                   b.property<&BenchPerson::age, &BenchPerson::setAge>("age");
                   b.property<&BenchPerson::partner, &BenchPerson::setPartner>("partner"))

static void keyOfTextProperty(benchmark::State& state)
{
    Value target(make<BenchPerson>());
    const String key("name");
    state.SetLabel("target < 50 ns");
    for (auto _ : state)
        benchmark::DoNotOptimize(target.valueForKey(key));
}
BENCHMARK(keyOfTextProperty);

static void keyOfNumberProperty(benchmark::State& state)
{
    Value target(make<BenchPerson>());
    const String key("age");
    state.SetLabel("target < 50 ns");
    for (auto _ : state)
        benchmark::DoNotOptimize(target.valueForKey(key));
}
BENCHMARK(keyOfNumberProperty);

static void keyPathOfThreeSteps(benchmark::State& state)
{
    auto first = make<BenchPerson>();
    auto second = make<BenchPerson>();
    second->setPartner(make<BenchPerson>());
    first->setPartner(second);
    Value target(first);
    const String keyPath("partner.partner.name");
    if (target.valueForKeyPath(keyPath) != Value("Ada"))
        state.SkipWithError("wrong answer");
    state.SetLabel("target < 200 ns");
    for (auto _ : state)
        benchmark::DoNotOptimize(target.valueForKeyPath(keyPath));
}
BENCHMARK(keyPathOfThreeSteps);

BENCHMARK_MAIN();
