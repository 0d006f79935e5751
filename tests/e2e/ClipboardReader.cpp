/*
 * Lets a test see what another program on the display would paste. The test binary is started
 * again with the reader argument, and readClipboard, running in that child, prints only the
 * SHA-256 hex of the clipboard text. clipboardHashAnotherProgramReads, in the parent, waits for
 * the child and returns what it printed, or an empty array on any failure.
 */
#include "e2e/ClipboardReader.h"

#include "App/Support/LocalRun.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>

namespace tarnwell::testing {

int readClipboard(int argc, char** argv)
{
    // The display and platform are the parent's, from the environment it passes on.
    QGuiApplication application(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    if (text.isEmpty()) return 1;
    std::fputs(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().constData(), stdout);
    return 0;
}

QByteArray clipboardHashAnotherProgramReads()
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(clipboardReaderArgument)});
    if (!reader.waitForStarted()) return {};
    // The child is polled rather than awaited with waitForFinished, so this process's event loop
    // keeps running and can serve the clipboard while the child reads it.
    if (!waitUntil([&] { return reader.state() == QProcess::NotRunning; })) {
        reader.kill();
        reader.waitForFinished();
        return {};
    }
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) return {};
    return reader.readAllStandardOutput();
}

} // namespace tarnwell::testing
