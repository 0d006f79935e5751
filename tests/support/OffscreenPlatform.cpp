#include <cstdlib>

// Interface tests never need a display, also when CTest lists their cases at build time.
namespace {
const bool offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();
} // namespace
