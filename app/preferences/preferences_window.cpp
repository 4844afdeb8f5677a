#include "app/preferences/preferences_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

PreferencesWindow::PreferencesWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QStringLiteral("Preferences"));
    setFixedSize(340, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void PreferencesWindow::setContentView(QWidget* view) {
    if (view == contentView_) return;
    if (contentView_) {
        layout()->removeWidget(contentView_);
        contentView_->setParent(nullptr);
    }
    contentView_ = view;
    if (view) layout()->addWidget(view);
}

void PreferencesWindow::makeKeyAndOrderFront() {
    show();
    raise();
    activateWindow();
}
