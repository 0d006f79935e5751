#pragma once

// Another program on the display that pastes: this test program run again as a reader of the
// clipboard, over an X connection of its own, so the clipboard's owner (the window under test)
// serves the copy through its own connection as it would to any program.

#include <QByteArray>

namespace tarnwell::testing {

// The one argument that makes the test program the reader.
inline constexpr const char* clipboardReaderArgument = "--read-clipboard";

// The reader's main: prints the SHA-256 (hex) of the clipboard's text, never the text itself.
int readClipboard(int argc, char** argv);

// Runs the reader while this process's event loop answers it: the SHA-256 (hex) of what it
// read, empty when it read nothing.
QByteArray clipboardHashAnotherProgramReads();

} // namespace tarnwell::testing
