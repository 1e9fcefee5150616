#pragma once
// The clipboard. While a window is open the platform puts the system clipboard behind it;
// without one (headless runs, tests) the process keeps the text itself, so text() still reads
// back what setText() wrote. Lives in the core so code that copies text needs no window library.
#include <string>

namespace engine::clipboard {

void setText(const std::string& text);
/// The clipboard's text ("" when empty).
std::string text();

/// The system clipboard, installed by the platform while its window is open; `get` returns ""
/// when the system clipboard holds no text. Null functions go back to the process's own copy.
using SetFn = void (*)(const std::string&);
using GetFn = std::string (*)();
void setSystem(SetFn set, GetFn get);

}  // namespace engine::clipboard
