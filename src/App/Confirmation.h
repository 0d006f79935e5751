#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// The rows of a prepared send's confirmation, as its chain words them; all empty while there
// is none.
struct Confirmation {
    Q_GADGET
    QML_VALUE_TYPE(confirmation)
    Q_PROPERTY(QString recipient MEMBER recipient CONSTANT)
    Q_PROPERTY(QString amount MEMBER amount CONSTANT)
    Q_PROPERTY(QString network MEMBER network CONSTANT)
    Q_PROPERTY(QString fee MEMBER fee CONSTANT)
    Q_PROPERTY(QString total MEMBER total CONSTANT)

public:
    QString recipient;
    QString amount;
    QString network;
    QString fee;
    // The amount and the fee together, where the chain shows them: a "Total" row while not empty.
    QString total = {};

    bool operator==(const Confirmation&) const = default;
};

} // namespace tarnwell
