#pragma once
// ENGINE_ASSERT(cond, why): an invariant of the engine or of its caller.
//
// In the sanitizer build (ORVISTAR_ASSERTS) a false condition prints the
// place, the condition and the why, then aborts, so tests stop at the fault.
// Elsewhere it compiles to nothing and the code after it handles the case as
// best it can, the way Box2D pairs B2_ASSERT with a graceful return:
//
//   ENGINE_ASSERT(Runtime::OnMainThread(), "Prefs is main thread only");
//
// Caller misuse the app must survive (a bad scene name, a stopped routine)
// is logged and ignored instead; assert only what would corrupt state.
namespace engine {

#ifdef ORVISTAR_ASSERTS
inline constexpr bool kAssertsEnabled = true;
#else
inline constexpr bool kAssertsEnabled = false;
#endif

namespace detail {
[[noreturn]] void AssertFailed(const char* condition, const char* why, const char* file, int line);
}  // namespace detail

}  // namespace engine

#ifdef ORVISTAR_ASSERTS
#define ENGINE_ASSERT(cond, why) \
    ((cond) ? static_cast<void>(0) : ::engine::detail::AssertFailed(#cond, why, __FILE__, __LINE__))
#else
#define ENGINE_ASSERT(cond, why) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif
