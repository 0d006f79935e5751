/*
 * Carries out PollTimer's single delayed call with a precise Qt single-shot timer.
 */
#include "App/Desktop/PollTimer.h"

#include <QPointer>
#include <QTimer>

namespace tarnwell {

void QtPollTimer::schedule(std::chrono::milliseconds duration, QObject* context, std::function<void()> fire)
{
    QTimer::singleShot(duration, Qt::PreciseTimer, context, std::move(fire));
}

} // namespace tarnwell
