#pragma once

#include "core/RefPtr.h"
#include "runtime/Value.h"
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class KPActionContext;

// What is in use outside the action store, so that the store's clean-up keeps it: the contexts of runs
// under way (their temporary folders and whatever their variables hold), plain paths that a subsystem
// keeps open (a folder it writes into for the life of the process), and sources of values held
// elsewhere (the catalogue's actions). Each registration lasts as long as the handle it answers.
//
// A registered path is also held with a shared advisory lock (flock) on it, so that the clean-up of
// another process of the same executable, which shares the documents folder, keeps it too
// (`isHeldByAnyProcess`).
//
// A value source answers its values (actions, contexts, or plain values as variables hold them), or
// none when it cannot tell: the clean-up then keeps everything it would judge by them. The engine
// registers each run for as long as it runs; handles must be released before the process exits.
class KPInUseRegistry final {
public:
    using ValueSource = std::function<std::optional<std::vector<Orvex::Value>>()>;

    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept;
        Registration& operator=(Registration&&) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { release(); }
        // Ends the registration before the handle goes.
        void release();
        explicit operator bool() const { return m_registry; }

    private:
        friend class KPInUseRegistry;
        Registration(KPInUseRegistry* registry, uint64_t id) : m_registry(registry), m_id(id) { }
        KPInUseRegistry* m_registry { nullptr };
        uint64_t m_id { 0 };
    };

    static KPInUseRegistry& shared();

    [[nodiscard]] Registration registerRun(Orvex::RefPtr<KPActionContext> runContext);
    [[nodiscard]] Registration registerPath(const Orvex::String& path);
    [[nodiscard]] Registration registerValueSource(ValueSource);

    // Snapshots, in registration order; the caller works on them without the registry's lock.
    std::vector<Orvex::RefPtr<KPActionContext>> runs() const;
    std::vector<Orvex::String> paths() const;
    std::vector<ValueSource> valueSources() const;

    // Whether a process (this one included) holds the path registered.
    static bool isHeldByAnyProcess(const Orvex::String& path);

private:
    KPInUseRegistry() = default;
    void unregister(uint64_t id);

    mutable std::mutex m_lock;
    uint64_t m_nextID { 1 };
    std::map<uint64_t, Orvex::RefPtr<KPActionContext>> m_runs;
    std::map<uint64_t, Orvex::String> m_paths;
    std::map<uint64_t, int> m_pathLocks;
    std::map<uint64_t, ValueSource> m_valueSources;
};
