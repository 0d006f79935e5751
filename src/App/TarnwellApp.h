#pragma once

#include "App/State/AppState.h"

#include <QString>
#include <QUrl>

#include <memory>

class QQmlEngine;

namespace tarnwell {

// The application: builds the one central state and the single window.
class TarnwellApp {
public:
    // Runs the event loop; returns when the last window closes. Calls protectProcess() first.
    // When the application already runs on this data folder it opens a window there instead,
    // and this returns 0 at once.
    static int main(int argc, char** argv);

    // Before anything secret is in memory: no core file, no dump of this process, and every
    // block freed from then on overwritten.
    static void protectProcess();

    // Draws the windows without a GPU unless the environment names a Qt Quick backend. The
    // screens hold only rectangles, text and images: loading a GL driver (Mesa's with its LLVM,
    // on most Linux desktops) took longer than everything else up to the first frame.
    static void chooseRenderer();

    // The root QML document, loaded into the engine by main() and by interface tests.
    static QUrl rootUrl();
    // Import path, the "qr" image provider and the QML task type. Call before loading.
    static void prepareEngine(QQmlEngine& engine);

    // The central state over the vault and history at their default locations, with every
    // service on its production defaults. First makes the data folder private (0700) and
    // removes the temporary files that saves cut short by a crash left in it.
    static std::unique_ptr<AppState> makeState();
};

} // namespace tarnwell
