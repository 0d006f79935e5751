#pragma once

#include <QQuickImageProvider>

namespace tarnwell {

// "image://qr/<percent-encoded text>": the text's QR code, black on white, square.
class QRImageProvider : public QQuickImageProvider {
public:
    QRImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    static constexpr int defaultSide = 220;
};

} // namespace tarnwell
