/*
 * Serves QR images to QML: the request id is decoded into text, encoded as a QR code and returned
 * as a square grayscale image.
 */
#include "App/Desktop/QRImageProvider.h"

#include "Utils/QRCode.h"

#include <QUrl>

namespace tarnwell {

QRImageProvider::QRImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) { }

QImage QRImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The id is percent-decoded, so text containing "/", "?" or spaces reaches the encoder
    // unchanged.
    const QString text = QUrl::fromPercentEncoding(id.toLatin1());
    int side = defaultSide;
    if (requestedSize.width() > 0 || requestedSize.height() > 0)
        side = std::max(requestedSize.width(), requestedSize.height());
    const QByteArray utf8 = text.toUtf8();
    const auto code = QRCode::image(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), side);
    if (!code) {
        // Too long for a QR code: a plain white square, so the layout stays.
        QImage blank(side, side, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        if (size) *size = blank.size();
        return blank;
    }
    QImage image(code->side, code->side, QImage::Format_Grayscale8);
    for (int y = 0; y < code->side; ++y)
        std::copy_n(code->pixels.data() + static_cast<std::size_t>(y) * code->side, code->side, image.scanLine(y));
    if (size) *size = image.size();
    return image;
}

} // namespace tarnwell
