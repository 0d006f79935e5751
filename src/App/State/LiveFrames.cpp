#include "App/State/LiveFrames.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace tarnwell {

bool LiveFrames::finishAll()
{
    if (!QCoreApplication::instance()) return count() == 0;
    // Every round lets the workers end and delivers what they and the frames posted; a frame
    // resumed for a state that is gone returns at once, and a deleted poll pause ends the loop
    // that waits on it. One round at least, for the pause of a loop that has ended already.
    // Rounds that end no frame are counted, so a frame that waits for something else cannot
    // hold this up for good.
    int idle = 0;
    do {
        const int before = count();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = count() < before ? 0 : idle + 1;
    } while (count() > 0 && idle < 32);
    return count() == 0;
}

} // namespace tarnwell
