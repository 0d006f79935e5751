#include "App/State/LiveFrames.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace tarnwell {

bool LiveFrames::finishAll()
{
    if (!QCoreApplication::instance()) return count() == 0;
    // Every round lets the workers end and delivers what they and the frames posted; a frame
    // resumed for a state that is gone returns at once. Rounds that end no frame are counted,
    // so a frame that waits for something else cannot hold this up for good.
    for (int idle = 0; count() > 0 && idle < 32;) {
        const int before = count();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = count() < before ? 0 : idle + 1;
    }
    return count() == 0;
}

} // namespace tarnwell
