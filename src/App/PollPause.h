#pragma once

#include <QObject>

namespace tarnwell {

// One running poll loop's handle: the pause between cycles ends on wake() or cancel().
class PollPause : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isCancelled() const { return cancelled_; }
    void wake() { emit ended(); }
    void cancel()
    {
        cancelled_ = true;
        emit ended();
    }

signals:
    void ended();

private:
    bool cancelled_ = false;
};

} // namespace tarnwell
