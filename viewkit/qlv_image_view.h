#pragma once
#include <QImage>
#include <QWidget>

namespace viewkit {

enum class ResizingMode { scaleToFill, scaleAspectFill, scaleAspectFit };

// Where an image of `source` size is drawn in a `target` area: stretched,
// covering it (overflow cut equally on both sides) or fitting inside it.
QRectF resizedImageRect(QSizeF source, QSizeF target, ResizingMode mode);

// A copy of `source` exactly `target` large, drawn by the mode; empty for a
// target without area.
QImage renderResized(const QImage& source, QSize target, ResizingMode mode);

// Shows an image fitted to its own size, clipped to a rounded rectangle. It
// keeps the image it was given and displays a copy rendered at its size,
// rebuilt only when its size changes.
class QLVImageView : public QWidget {
public:
    explicit QLVImageView(QWidget* parent = nullptr);

    // A null image means none.
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    const QImage& originalImage() const { return originalImage_; }

    ResizingMode resizingMode() const { return resizingMode_; }
    void setResizingMode(ResizingMode mode) { resizingMode_ = mode; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // No size of its own: constraints decide it.
    QSize sizeHint() const override { return {-1, -1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void viewWillDraw();

    QImage originalImage_;
    QImage image_;
    ResizingMode resizingMode_ = ResizingMode::scaleAspectFill;
    double cornerRadius_ = 0;
    bool hasImage_ = false;  // the displayed copy may be empty at a zero size
};

}  // namespace viewkit
