// A named test seam: a hook through which a test executable sees every call of one
// function, and answers it or passes it on. The libraries never set a hook; then the
// function's only cost is one test of a null pointer at its entry:
//
//     int f(int a) {
//         if (auto hook = g_someSeams.f.divert()) [[unlikely]]
//             return hook(a);
//         ...the function's own body...
//
// A hook passes a call on with g_someSeams.f.passOn(a): that one call runs the function's
// own body, and the calls the body makes reach their hooks again. The seams of an area
// are gathered in one struct in the area's *_seams.h; each library and each executable
// that compiles the area in holds its own copy, which only that program can set.
#pragma once

#include <utility>

namespace kavseam {

// The seam whose next call runs its function's own body: set by passOn on this thread,
// taken by the function's divert at its entry.
inline thread_local const void* t_passing = nullptr;

} // namespace kavseam

template <auto Function> struct TestSeam {
    using Hook = decltype(Function);

    Hook hook = nullptr;

    // The hook that takes this call, or NULL when the function's own body runs it.
    Hook divert() const noexcept {
        const Hook set = hook;
        if (set == nullptr) [[likely]]
            return nullptr;
        if (kavseam::t_passing == this) {
            kavseam::t_passing = nullptr;
            return nullptr;
        }
        return set;
    }

    // Runs the function's own body for one call of the hook.
    template <typename... Args> decltype(auto) passOn(Args&&... args) const {
        kavseam::t_passing = this;
        return Function(std::forward<Args>(args)...);
    }
};
