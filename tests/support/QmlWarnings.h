#pragma once

// Collects the warnings Qt prints about our own QML files (their qrc:/Tarnwell/ addresses), so
// a test can fail on them. What is recorded is still printed as before.

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace tarnwell::testing {

class QmlWarnings {
public:
    // Starts recording; the handler stays until the process ends.
    static void install()
    {
        std::lock_guard lock(mutex());
        static bool installed = false;
        if (!installed) {
            installed = true;
            previous() = qInstallMessageHandler(&handle); // Qt's default handler when none was set
        }
    }
    // What was recorded since the last take(), and forgets it.
    static QStringList take()
    {
        std::lock_guard lock(mutex());
        QStringList taken;
        taken.swap(recorded());
        return taken;
    }
    static bool namesOurFile(const QString& text) { return text.contains(QLatin1String("qrc:/Tarnwell/")); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtMessageHandler chained = nullptr;
        {
            std::lock_guard lock(mutex());
            chained = previous();
            const bool warning = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
            if (warning && (namesOurFile(message) || namesOurFile(QString::fromUtf8(context.file))))
                recorded() << message;
        }
        if (chained && chained != &handle) chained(type, context, message);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& recorded()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

} // namespace tarnwell::testing
