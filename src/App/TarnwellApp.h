#pragma once

#include <QString>
#include <QUrl>

class QQmlApplicationEngine;

namespace tarnwell {

// The application: builds the one central state and the single window.
class TarnwellApp {
public:
    // Runs the event loop; returns when the last window closes.
    static int main(int argc, char** argv);

    // The root QML document, loaded into the engine by main() and by interface tests.
    static QUrl rootUrl();
    static void prepareEngine(QQmlApplicationEngine& engine);
};

} // namespace tarnwell
