#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace tarnwell::testing {

// What a controller is handed where a person types a secret: a field with a `text` property.
// Tests hand one of these instead of a QML TextField; the controller reads it as it reads the
// field, and empties it where it would empty the field.
class TypedField : public QObject {
public:
    explicit TypedField(const QString& text = {}) { setProperty("text", text); }
    QString text() const { return property("text").toString(); }
};

} // namespace tarnwell::testing
