#pragma once

namespace zv::platform {

// Sets what the system's web view reads from the process environment; call before any view
// exists.
void prepareWebViewEnvironment();

}  // namespace zv::platform
