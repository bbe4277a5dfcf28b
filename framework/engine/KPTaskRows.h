#pragma once

#include <cstdint>
#include <vector>

// The rows of the base task form that kinds hide or show, as sets: a kind names the rows it hides in
// one expression (`table.hide(KPTaskRows::value)`), and a misspelt row does not compile.
class KPTaskRows {
public:
    static const KPTaskRows title;
    static const KPTaskRows input;
    static const KPTaskRows output;
    static const KPTaskRows defaultValue;
    static const KPTaskRows alwaysPrompt;
    static const KPTaskRows mandatory;
    static const KPTaskRows showProgress;
    // The sets that kinds hide together: the input and output variables; the questions before a run;
    // everything about the value a task takes and gives (a kind with settings of its own only).
    static const KPTaskRows inputOutput;
    static const KPTaskRows prompting;
    static const KPTaskRows value;

    friend constexpr KPTaskRows operator|(KPTaskRows a, KPTaskRows b) { return KPTaskRows(a.m_rows | b.m_rows); }

    // The rows' keys, in the base form's order.
    std::vector<const char*> names() const
    {
        static constexpr const char* keys[] = { "title", "localInVariable", "localOutVariable", "defaultValue",
            "alwaysPrompt", "mandatory", "showProgress" };
        std::vector<const char*> list;
        for (unsigned bit = 0; bit < sizeof(keys) / sizeof(*keys); ++bit) {
            if (m_rows & (1u << bit))
                list.push_back(keys[bit]);
        }
        return list;
    }

private:
    constexpr explicit KPTaskRows(unsigned rows)
        : m_rows(static_cast<uint16_t>(rows))
    {
    }
    uint16_t m_rows;
};

inline constexpr KPTaskRows KPTaskRows::title { 1u << 0 };
inline constexpr KPTaskRows KPTaskRows::input { 1u << 1 };
inline constexpr KPTaskRows KPTaskRows::output { 1u << 2 };
inline constexpr KPTaskRows KPTaskRows::defaultValue { 1u << 3 };
inline constexpr KPTaskRows KPTaskRows::alwaysPrompt { 1u << 4 };
inline constexpr KPTaskRows KPTaskRows::mandatory { 1u << 5 };
inline constexpr KPTaskRows KPTaskRows::showProgress { 1u << 6 };
inline constexpr KPTaskRows KPTaskRows::inputOutput = input | output;
inline constexpr KPTaskRows KPTaskRows::prompting = alwaysPrompt | mandatory;
inline constexpr KPTaskRows KPTaskRows::value = inputOutput | defaultValue | prompting;
