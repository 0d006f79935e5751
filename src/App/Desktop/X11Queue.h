#pragma once

namespace tarnwell {

// libxcb copies each request this process sends to the X server into its connection's output
// queue (16 KiB), and once the queue is written out it only starts again from the front: the
// bytes stay. Selection data served to another program, a copied phrase among them, is a
// request, so its bytes stay in memory until later requests cover them. This sends requests
// that carry nothing (NoOperation) until the whole queue holds only them: the queue is filled
// from its front to its end with them alone, and written out by the next one. Another thread's
// request or flush in between restarts the fill; a few restarts and it gives up.
//
// Only on the xcb platform, with the connection there and sound, and never while the
// application is closing down. Returns whether the queue was overwritten whole.
bool overwriteX11Queue();

} // namespace tarnwell
