// Key-value reading through declared properties: one key, and a key path of three steps.
// Limits: 50 ns for a key, 200 ns for the path.

#include "runtime/ClassBuilder.h"
#include "support/BenchSupport.h"
#include <benchmark/benchmark.h>

using namespace Orvex;

namespace {

// Times valueForKey and valueForKeyPath on small objects whose getters are registered by name. The
// ORVEX_DEFINE_CLASS block ties the keys name, age and partner to the accessors of BenchPerson,
// and the benchmarks ask for them with String keys built beforehand, so making a key is not timed.
// main first checks the three results, then hands the benchmark names and limits to a RatioTable,
// whose result becomes the exit status.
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

namespace {

const String nameKey("name");
const String ageKey("age");
const String pathOfThree("partner.partner.name");

// Builds a chain of three: first has second as partner, second has an unnamed third. The path
// partner.partner.name therefore ends at the third person's default name, Ada. The returned Value
// has to hold first, whose m_partner references keep the other two alive.
Value couple()
{
    auto first = make<BenchPerson>();
    auto second = make<BenchPerson>();
    second->setPartner(make<BenchPerson>());
    first->setPartner(second);
    return Value(first);
}

void keyOfTextProperty(benchmark::State& state)
{
    Value target(make<BenchPerson>());
    for (auto _ : state)
        benchmark::DoNotOptimize(target.valueForKey(nameKey));
}
BENCHMARK(keyOfTextProperty);

void keyOfNumberProperty(benchmark::State& state)
{
    Value target(make<BenchPerson>());
    for (auto _ : state)
        benchmark::DoNotOptimize(target.valueForKey(ageKey));
}
BENCHMARK(keyOfNumberProperty);

void keyPathOfThreeSteps(benchmark::State& state)
{
    Value target = couple();
    for (auto _ : state)
        benchmark::DoNotOptimize(target.valueForKeyPath(pathOfThree));
}
BENCHMARK(keyPathOfThreeSteps);

} // namespace

int main(int argc, char** argv)
{
    Value person(make<BenchPerson>());
    OrvexBench::expectSame("key of a text property", person.valueForKey(nameKey) == Value("Ada"));
    OrvexBench::expectSame("key of a number property", person.valueForKey(ageKey) == Value(36));
    OrvexBench::expectSame("key path of three steps", couple().valueForKeyPath(pathOfThree) == Value("Ada"));

    OrvexBench::RatioTable table;
    // Limits are in seconds, so 50e-9 is 50 ns. The second argument must equal the function's
    // name, under which BENCHMARK registers it.
    table.compareLimit("key of a text property", "keyOfTextProperty", 50e-9);
    table.compareLimit("key of a number property", "keyOfNumberProperty", 50e-9);
    table.compareLimit("key path of three steps", "keyPathOfThreeSteps", 200e-9);
    return table.run(argc, argv);
}
