/*
 * Scales an image to a widget's size and paints it with rounded corners. setImage() stores the
 * source twice, and each paint first lets viewWillDraw() replace the displayed copy if its size
 * differs from the widget's. Every copy is rendered from the untouched original, so repeated
 * resizing doesn't add up losses.
 */
#include "viewkit/qlv_image_view.h"

#include <QPainter>
#include <QPainterPath>

namespace viewkit {

QRectF resizedImageRect(QSizeF source, QSizeF target, ResizingMode mode) {
    const double W = target.width();
    const double H = target.height();
    QSizeF drawn(W, H);
    if (mode != ResizingMode::scaleToFill && source.width() > 0 && source.height() > 0 && W > 0 && H > 0) {
        const double sourceRatio = source.height() / source.width();
        const double targetRatio = H / W;
        // Filling a target with a relatively taller source, or fitting a flatter one, matches
        // widths; otherwise heights match. A 200x100 source in a 100x100 target fills as 200x100
        // at x = -50 and fits as 100x50 at y = 25.
        const bool fitWidth = (mode == ResizingMode::scaleAspectFill) == (sourceRatio >= targetRatio);
        drawn = fitWidth ? QSizeF(W, sourceRatio * W) : QSizeF(H / sourceRatio, H);
    }
    return QRectF(QPointF((W - drawn.width()) / 2, (H - drawn.height()) / 2), drawn);
}

QImage renderResized(const QImage& source, QSize target, ResizingMode mode) {
    if (target.width() <= 0 || target.height() <= 0) return QImage(target, QImage::Format_ARGB32_Premultiplied);
    QImage copy(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and an aspect fit can leave bands that drawing
    // never covers.
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(resizedImageRect(source.size(), target, mode), source);
    return copy;
}

QLVImageView::QLVImageView(QWidget* parent) : QWidget(parent) {}

void QLVImageView::setImage(const QImage& image) {
    image_ = image;
    originalImage_ = image_;
    hasImage_ = !image.isNull();
    QWidget::update();
}

void QLVImageView::setCornerRadius(double radius) {
    if (cornerRadius_ == radius) return;
    cornerRadius_ = radius;
    QWidget::update();
}

void QLVImageView::viewWillDraw() {
    if (!hasImage_ || originalImage_.isNull()) return;
    if (image_.size() != size()) image_ = renderResized(originalImage_, size(), resizingMode_);
}

void QLVImageView::paintEvent(QPaintEvent*) {
    viewWillDraw();
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, cornerRadius_ > 0);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setClipPath(clip);
    painter.drawImage(QPoint(0, 0), image_);
}

}  // namespace viewkit
