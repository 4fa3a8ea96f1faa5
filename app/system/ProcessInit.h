#pragma once

// Process-wide set-up in its fixed order, and its undoing in reverse at process end.
// Nothing here needs a window.
namespace ProcessInit {
void initialise();
void finalise();
} // namespace ProcessInit
