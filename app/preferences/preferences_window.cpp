#include "app/preferences/preferences_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

PreferencesWindow::PreferencesWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QStringLiteral("Preferences — Quillarium"));
    setFixedSize(340, 300);
    // Closing the notes window quits the application even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PreferencesWindow::showEvent(QShowEvent* event) {
    // Centred once, when first shown: by then the content has given the
    // window its final size. Later it opens where the user left it.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::showEvent(event);
}

void PreferencesWindow::setContentView(QWidget* view) {
    if (view == contentView_) return;
    if (contentView_) {
        layout()->removeWidget(contentView_);
        contentView_->setParent(nullptr);
    }
    contentView_ = view;
    if (!view) return;
    layout()->addWidget(view);
    // Never narrower than the content: the desktop's font may set the texts
    // wider than the fixed size allows.
    setFixedSize(QSize(340, 300).expandedTo(view->sizeHint()));
}

void PreferencesWindow::makeKeyAndOrderFront() {
    show();
    raise();
    activateWindow();
}
