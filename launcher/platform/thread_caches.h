#pragma once

namespace zv::platform {

// Whether memory a thread keeps in a thread_local cache may be freed by the cache's destructor
// at the thread's end: MinGW frees a thread's emulated thread-local storage before those
// destructors run, so there such a cache would crash the thread's exit.
#ifdef _WIN32
inline constexpr bool kThreadLocalCachesEndSafely = false;
#else
inline constexpr bool kThreadLocalCachesEndSafely = true;
#endif

}  // namespace zv::platform
